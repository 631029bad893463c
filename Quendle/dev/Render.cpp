#include "Quendle/dev/Render.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSaveFile>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Quendle/app/Monitor.h"
#include "Quendle/dev/Later.h"
#include "Quendle/views/QmlTypes.h"

namespace Quendle::PopoverSnapshot {

namespace {

constexpr double kPixelsPerPoint = 2;
constexpr int kDotsPerMeter = 5669;  // 144 dots per inch: two pixels per point

// One hosted view in its window far off screen: a frame item (the background colour, or
// nothing) holding the view, both sized in points.
struct Host {
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* frame = nullptr;
    QQuickItem* item = nullptr;
    bool drawn = false;

    // The view's own size in points: its implicit size where it has one, else its size.
    QSizeF naturalSize() const {
        const double w = item->implicitWidth() > 0 ? item->implicitWidth() : item->width();
        const double h = item->implicitHeight() > 0 ? item->implicitHeight() : item->height();
        return {w, h};
    }

    void resize(QSizeF points) {
        window->resize(std::max(1, int(std::ceil(points.width()))), std::max(1, int(std::ceil(points.height()))));
        frame->setSize(points);
        item->setSize(points);
    }
};

QObject* create(QQmlComponent& component, const QVariantMap& properties) {
    if (component.isError()) {
        for (const auto& e : component.errors()) qWarning("%s", qPrintable(e.toString()));
        return nullptr;
    }
    QObject* object = component.beginCreate(engine().rootContext());
    if (object) {
        component.setInitialProperties(object, properties);
        component.completeCreate();
    }
    if (component.isError()) {
        for (const auto& e : component.errors()) qWarning("%s", qPrintable(e.toString()));
    }
    return object;
}

// Builds the view into a new host; nothing when the component cannot be made.
std::shared_ptr<Host> host(const View& view, Appearance appearance, QColor color, QSizeF windowPoints) {
    QQmlComponent component(&engine());
    if (!view.url.isEmpty())
        component.loadUrl(view.url, QQmlComponent::PreferSynchronous);
    else
        component.setData(view.qml, QUrl(QStringLiteral("qrc:/dev/inline.qml")));
    QVariantMap properties = view.properties;
    QObject* object = nullptr;
    if (!component.isError()) {
        object = component.beginCreate(engine().rootContext());
        if (object) {
            // A view that follows the appearance declares a "dark" property.
            if (object->metaObject()->indexOfProperty("dark") >= 0)
                properties.insert(QStringLiteral("dark"), appearance == Appearance::dark);
            component.setInitialProperties(object, properties);
            component.completeCreate();
        }
    }
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        for (const auto& e : component.errors()) qWarning("%s", qPrintable(e.toString()));
        delete object;
        return nullptr;
    }

    QQmlComponent frameComponent(&engine());
    frameComponent.setData("import QtQuick\nRectangle {}", QUrl(QStringLiteral("qrc:/dev/frame.qml")));
    auto* frame = qobject_cast<QQuickItem*>(create(frameComponent, {{QStringLiteral("color"), color}}));
    if (!frame) {
        delete item;
        return nullptr;
    }

    auto h = std::make_shared<Host>();
    h->window = std::make_unique<QQuickWindow>();
    h->window->setFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
    h->window->setColor(color);
    h->window->setPosition(-20000, -20000);
    h->frame = frame;
    h->item = item;
    QQmlEngine::setObjectOwnership(frame, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    frame->setParent(h->window->contentItem());
    frame->setParentItem(h->window->contentItem());
    item->setParent(frame);
    item->setParentItem(frame);
    if (windowPoints.isValid()) h->resize(windowPoints);
    std::weak_ptr<Host> weak = h;
    QObject::connect(h->window.get(), &QQuickWindow::frameSwapped, h->window.get(), [weak] {
        if (auto s = weak.lock()) s->drawn = true;
    });
    return h;
}

// Calls `then` once (at once, on the next frame, or after two seconds: whichever comes first).
void afterFirstFrame(const std::shared_ptr<Host>& h, std::function<void()> then) {
    if (h->drawn) return then();
    auto once = std::make_shared<std::function<void()>>(std::move(then));
    auto fire = [once] {
        if (!*once) return;
        auto f = std::move(*once);
        *once = nullptr;
        f();
    };
    QObject::connect(h->window.get(), &QQuickWindow::frameSwapped, h->window.get(), fire, Qt::SingleShotConnection);
    h->window->update();
    QTimer::singleShot(2000, h->window.get(), fire);
}

// Draws the frame at `pixels` and hands the picture to `then` (a null image when none came).
void grab(const std::shared_ptr<Host>& h, QSize pixels, std::function<void(QImage)> then) {
    QSharedPointer<QQuickItemGrabResult> result = h->frame->grabToImage(pixels);
    if (!result) return then({});
    auto once = std::make_shared<std::function<void(QImage)>>(std::move(then));
    auto finish = [result, once](bool ready) {
        if (!*once) return;
        auto f = std::move(*once);
        *once = nullptr;
        f(ready ? result->image().convertToFormat(QImage::Format_ARGB32) : QImage());
    };
    QObject::connect(result.data(), &QQuickItemGrabResult::ready, h->window.get(), [finish] { finish(true); });
    h->window->update();
    QTimer::singleShot(5000, h->window.get(), [finish] { finish(false); });
}

// The view's own picture with its transparency, from two drawings of it, over black and over
// white: where the two agree the view is opaque, where they differ by everything it draws nothing,
// and in between the difference is how much of the background shows through.
QImage unmatte(const QImage& overBlack, const QImage& overWhite) {
    QImage out(overBlack.size(), QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        const auto* b = reinterpret_cast<const QRgb*>(overBlack.constScanLine(y));
        const auto* w = reinterpret_cast<const QRgb*>(overWhite.constScanLine(y));
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int through = ((qRed(w[x]) - qRed(b[x])) + (qGreen(w[x]) - qGreen(b[x])) + (qBlue(w[x]) - qBlue(b[x])) + 1) / 3;
            const int alpha = std::clamp(255 - through, 0, 255);
            if (alpha == 0) {
                o[x] = qRgba(0, 0, 0, 0);
                continue;
            }
            auto channel = [alpha](int premultiplied) { return std::clamp((premultiplied * 255 + alpha / 2) / alpha, 0, 255); };
            o[x] = qRgba(channel(qRed(b[x])), channel(qGreen(b[x])), channel(qBlue(b[x])), alpha);
        }
    }
    return out;
}

void save(QImage image, const QString& path, QSize pixels) {
    if (image.isNull() || image.size() != pixels) return;
    image.setDevicePixelRatio(1);
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    writePNG(image, path);
}

// Draws the frame at `pixels` (two per point), writes it, then calls `then`. A frame that is not
// opaque is drawn twice to find its transparent pixels.
void grabAndWrite(const std::shared_ptr<Host>& h, const QString& path, QSize pixels, std::function<void()> then) {
    const QColor color = h->frame->property("color").value<QColor>();
    if (color.alpha() == 255) {
        grab(h, pixels, [path, pixels, then = std::move(then)](QImage image) {
            save(std::move(image), path, pixels);
            then();
        });
        return;
    }
    h->frame->setProperty("color", QColor(Qt::black));
    grab(h, pixels, [h, path, pixels, then = std::move(then)](QImage overBlack) mutable {
        h->frame->setProperty("color", QColor(Qt::white));
        grab(h, pixels, [h, path, pixels, overBlack, then = std::move(then)](QImage overWhite) {
            h->frame->setProperty("color", QColor(Qt::transparent));
            if (!overBlack.isNull() && overBlack.size() == overWhite.size()) save(unmatte(overBlack, overWhite), path, pixels);
            then();
        });
    });
}

}  // namespace

QColor windowBackground(Appearance appearance) {
    return appearance == Appearance::dark ? QColor(0x32, 0x32, 0x32) : QColor(0xEC, 0xEC, 0xEC);
}

View popover(Monitor& monitor, int maxHeight) {
    View v;
    v.url = QUrl(QStringLiteral("qrc:/views/qml/PopoverView.qml"));
    v.properties.insert(QStringLiteral("maxHeight"), maxHeight);
    v.properties.insert(QStringLiteral("monitor"), QVariant::fromValue(static_cast<QObject*>(&monitor)));
    return v;
}

QQmlEngine& engine() {
    static QQmlEngine* e = [] {
        QmlTypes::registerAll();
        QQuickWindow::setDefaultAlphaBuffer(true);  // transparent pixels stay transparent in the grab
        return new QQmlEngine(QCoreApplication::instance());
    }();
    return *e;
}

bool writePNG(const QImage& image, const QString& path) {
    if (image.isNull() || image.width() == 0 || image.height() == 0) return false;
    QSaveFile file(QFileInfo(path).absoluteFilePath());
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

OnScreen glassPanel(Monitor& monitor, int maxHeight) {
    auto h = host(popover(monitor, maxHeight), Appearance::dark, QColor(Qt::black), QSizeF());
    if (!h) return {};
    QQmlComponent panelComponent(&engine());
    // The regular material of the panel, as it looks over black in the dark appearance.
    panelComponent.setData("import QtQuick\nRectangle { radius: 22; color: Qt.rgba(0.16, 0.16, 0.16, 0.92) }",
                           QUrl(QStringLiteral("qrc:/dev/panel.qml")));
    if (auto* panel = qobject_cast<QQuickItem*>(create(panelComponent, {}))) {
        QQmlEngine::setObjectOwnership(panel, QQmlEngine::CppOwnership);
        panel->setParent(h->frame);
        panel->setParentItem(h->frame);
        panel->setZ(-1);
        QObject::connect(h->frame, &QQuickItem::widthChanged, panel, [panel, f = h->frame] { panel->setSize(f->size()); });
        QObject::connect(h->frame, &QQuickItem::heightChanged, panel, [panel, f = h->frame] { panel->setSize(f->size()); });
    }
    h->resize(h->naturalSize());
    // The window keeps the popover's fitted size while the popover settles its layout.
    auto refit = [window = h->window.get(), frame = h->frame, item = h->item] {
        const QSizeF size(item->implicitWidth() > 0 ? item->implicitWidth() : item->width(),
                          item->implicitHeight() > 0 ? item->implicitHeight() : item->height());
        window->resize(std::max(1, int(std::ceil(size.width()))), std::max(1, int(std::ceil(size.height()))));
        frame->setSize(size);
        item->setSize(size);
    };
    QObject::connect(h->item, &QQuickItem::implicitHeightChanged, h->window.get(), refit);
    QObject::connect(h->item, &QQuickItem::implicitWidthChanged, h->window.get(), refit);
    h->window->setFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    OnScreen out;
    out.window = std::shared_ptr<QQuickWindow>(h->window.release());
    return out;
}

void render(Monitor& monitor, Appearance appearance, const QString& path, bool full, std::function<void()> prepare,
            std::function<void()> done) {
    const View view = popover(monitor, full ? 4000 : 680);
    auto h = host(view, appearance, windowBackground(appearance), QSizeF(380, full ? 2400 : 700));
    if (!h) {
        if (done) done();
        return;
    }
    h->window->show();
    Later::after(0.3, [h, path, prepare = std::move(prepare), done = std::move(done)]() mutable {
        afterFirstFrame(h, [h, path, prepare = std::move(prepare), done = std::move(done)]() mutable {
            if (prepare) prepare();
            Later::after(0.3, [h, path, done = std::move(done)]() mutable {
                const QSizeF fitted(380, std::max(1.0, h->naturalSize().height()));
                const QSize pixels(int(std::ceil(fitted.width() * kPixelsPerPoint)),
                                   int(std::ceil(fitted.height() * kPixelsPerPoint)));
                h->resize(fitted);
                Later::after(0.4, [h, path, pixels, done = std::move(done)] {
                    grabAndWrite(h, path, pixels, [h, done] {
                        h->window->hide();
                        if (done) done();
                    });
                });
            });
        });
    });
}

void renderView(const View& view, Appearance appearance, const QString& path, std::function<void()> done) {
    auto h = host(view, appearance, view.background.value_or(QColor(Qt::transparent)), QSizeF());
    if (!h) {
        if (done) done();
        return;
    }
    const QSizeF points = h->naturalSize();
    const QSize pixels(int(points.width() * kPixelsPerPoint), int(points.height() * kPixelsPerPoint));
    if (pixels.isEmpty()) {
        if (done) done();
        return;
    }
    h->resize(points);
    h->window->show();
    Later::after(0.4, [h, path, done = std::move(done)] {
        afterFirstFrame(h, [h, path, done] {
            // The size the view asks for once its layout has settled (a popover measures its
            // content after the first layout).
            const QSizeF settled = h->naturalSize();
            h->resize(settled);
            const QSize pixels(int(settled.width() * kPixelsPerPoint), int(settled.height() * kPixelsPerPoint));
            grabAndWrite(h, path, pixels, [h, done] {
                h->window->hide();
                if (done) done();
            });
        });
    });
}

}  // namespace Quendle::PopoverSnapshot
