#include "Quendle/dev/Render.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickWindow>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Quendle/app/Monitor.h"
#include "Quendle/app/Later.h"
#include "Quendle/app/Views.h"

namespace Quendle::PopoverSnapshot {

namespace {

constexpr double kPixelsPerPoint = 2;
constexpr int kDotsPerMeter = 5669;  // 144 dots per inch: two pixels per point

// One hosted view: a frame item (the background colour, or nothing) holding the view, both sized
// in points. Offscreen, the window has no native window at all: a render control draws its scene
// into an image, twice its point size, whenever the scene changes, so nothing ever shows on any
// screen and no window manager can place it. On screen (the glass shot) it is an ordinary window.
struct Host {
    std::unique_ptr<QQuickRenderControl> control;  // offscreen only
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* scaler = nullptr;  // offscreen: draws the frame at two pixels per point
    QQuickItem* frame = nullptr;
    QQuickItem* item = nullptr;
    bool drawn = false;
    bool framePending = false;
    std::vector<std::function<void()>> afterFrame;

    ~Host() {
        // The scene goes before the render control that draws it.
        window.reset();
        control.reset();
    }

    // The view's own size in points: its implicit size where it has one, else its size.
    QSizeF naturalSize() const {
        const double w = item->implicitWidth() > 0 ? item->implicitWidth() : item->width();
        const double h = item->implicitHeight() > 0 ? item->implicitHeight() : item->height();
        return {w, h};
    }

    void resize(QSizeF points) {
        const QSize whole(std::max(1, int(std::ceil(points.width()))), std::max(1, int(std::ceil(points.height()))));
        frame->setSize(points);
        item->setSize(points);
        if (!control) {
            window->resize(whole);
            return;
        }
        scaleTo(
            QSize(int(std::ceil(whole.width() * kPixelsPerPoint)), int(std::ceil(whole.height() * kPixelsPerPoint))));
    }

    // Offscreen: the window becomes `pixels` large and the frame's whole points are stretched to
    // fill it (a fraction of a point at the right or bottom edge falls outside the picture).
    void scaleTo(QSize pixels) {
        window->resize(pixels);
        window->contentItem()->setSize(pixels);
        scaler->setSize(frame->size());
        const int w = int(frame->width()), h = int(frame->height());
        scaler->setProperty("xScale", w > 0 ? double(pixels.width()) / w : kPixelsPerPoint);
        scaler->setProperty("yScale", h > 0 ? double(pixels.height()) / h : kPixelsPerPoint);
        requestFrame();
    }

    // Offscreen: draws the scene as it is now into an image of the window's size.
    QImage drawNow() {
        QImage image = window->grabWindow();
        drawn = true;
        auto waiting = std::move(afterFrame);
        afterFrame.clear();
        for (auto& f : waiting) f();
        return image;
    }

    // Draws once the event loop is free again, as a window would on its next frame.
    void requestFrame() {
        if (!control || framePending) return;
        framePending = true;
        QTimer::singleShot(0, window.get(), [this] {
            framePending = false;
            drawNow();
        });
    }
};

// The component's object as a visual item, owned by the caller; nothing (the object, if any, gone
// with it) when it is not one.
std::unique_ptr<QQuickItem> asItem(std::unique_ptr<QObject> object) {
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (!item) return nullptr;
    object.release();
    return std::unique_ptr<QQuickItem>(item);
}

// The component's item with the properties, its errors printed; nothing when it cannot be made.
std::unique_ptr<QQuickItem> create(QQmlComponent& component, const QVariantMap& properties) {
    if (component.isError()) {
        for (const auto& e : component.errors()) qWarning("%s", qPrintable(e.toString()));
        return nullptr;
    }
    std::unique_ptr<QObject> object(component.beginCreate(engine().rootContext()));
    if (object) {
        component.setInitialProperties(object.get(), properties);
        component.completeCreate();
    }
    if (component.isError()) {
        for (const auto& e : component.errors()) qWarning("%s", qPrintable(e.toString()));
    }
    return asItem(std::move(object));
}

// Builds the view into a new host, offscreen or as a window for the screen; nothing when the
// component cannot be made.
std::shared_ptr<Host> host(const View& view, Appearance appearance, QColor color, QSizeF windowPoints, bool offscreen) {
    QQmlComponent component(&engine());
    if (!view.url.isEmpty())
        component.loadUrl(view.url, QQmlComponent::PreferSynchronous);
    else
        component.setData(view.qml, QUrl(QStringLiteral("qrc:/dev/inline.qml")));
    QVariantMap properties = view.properties;
    std::unique_ptr<QObject> object;
    if (!component.isError()) {
        object.reset(component.beginCreate(engine().rootContext()));
        if (object) {
            // A view that follows the appearance declares a "dark" property.
            if (object->metaObject()->indexOfProperty("dark") >= 0)
                properties.insert(QStringLiteral("dark"), appearance == Appearance::dark);
            component.setInitialProperties(object.get(), properties);
            component.completeCreate();
        }
    }
    std::unique_ptr<QQuickItem> item = asItem(std::move(object));
    if (!item) {
        for (const auto& e : component.errors()) qWarning("%s", qPrintable(e.toString()));
        return nullptr;
    }

    QQmlComponent frameComponent(&engine());
    frameComponent.setData("import QtQuick\nRectangle {}", QUrl(QStringLiteral("qrc:/dev/frame.qml")));
    std::unique_ptr<QQuickItem> frame = create(frameComponent, {{QStringLiteral("color"), color}});
    if (!frame) return nullptr;

    auto h = std::make_shared<Host>();
    QQuickItem* parent = nullptr;
    if (offscreen) {
        h->control = std::make_unique<QQuickRenderControl>();
        h->window = std::make_unique<QQuickWindow>(h->control.get());
        QQmlComponent scalerComponent(&engine());
        scalerComponent.setData(
            "import QtQuick\nItem { id: scaler; property real xScale: 2; property real yScale: 2\n"
            "transform: Scale { xScale: scaler.xScale; yScale: scaler.yScale } }",
            QUrl(QStringLiteral("qrc:/dev/scaler.qml")));
        std::unique_ptr<QQuickItem> scaler = create(scalerComponent, {});
        if (!scaler) return nullptr;
        QQmlEngine::setObjectOwnership(scaler.get(), QQmlEngine::CppOwnership);
        scaler->setParent(h->window->contentItem());
        scaler->setParentItem(h->window->contentItem());
        h->scaler = scaler.release();  // the window's content item holds it
        parent = h->scaler;
    } else {
        h->window = std::make_unique<QQuickWindow>();
        h->window->setFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
        parent = h->window->contentItem();
    }
    h->window->setColor(color);
    QQmlEngine::setObjectOwnership(frame.get(), QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(item.get(), QQmlEngine::CppOwnership);
    frame->setParent(parent);
    frame->setParentItem(parent);
    item->setParent(frame.get());
    item->setParentItem(frame.get());
    // From here the frame holds the view and the parent holds the frame.
    h->item = item.release();
    h->frame = frame.release();
    if (offscreen) {
        // Qt Quick's software renderer draws straight into the image: the render control needs no
        // graphics device of its own, so it is not initialised.
        Host* raw = h.get();
        QObject::connect(h->control.get(), &QQuickRenderControl::renderRequested, h->window.get(),
                         [raw] { raw->requestFrame(); });
        QObject::connect(h->control.get(), &QQuickRenderControl::sceneChanged, h->window.get(),
                         [raw] { raw->requestFrame(); });
    } else {
        std::weak_ptr<Host> weak = h;
        QObject::connect(h->window.get(), &QQuickWindow::frameSwapped, h->window.get(), [weak] {
            if (auto s = weak.lock()) s->drawn = true;
        });
    }
    if (windowPoints.isValid()) h->resize(windowPoints);
    return h;
}

// Calls `then` once the view has been drawn for the first time.
void afterFirstFrame(const std::shared_ptr<Host>& h, std::function<void()> then) {
    if (h->drawn) return then();
    h->afterFrame.push_back(std::move(then));
    h->requestFrame();
}

// Draws the frame at `pixels` (two per point) and hands the picture to `then` (a null image when
// none came).
void grab(const std::shared_ptr<Host>& h, QSize pixels, std::function<void(QImage)> then) {
    h->scaleTo(pixels);
    QImage image = h->drawNow();
    if (image.size() != pixels) return then({});
    then(image.convertToFormat(QImage::Format_ARGB32));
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
            const int through =
                ((qRed(w[x]) - qRed(b[x])) + (qGreen(w[x]) - qGreen(b[x])) + (qBlue(w[x]) - qBlue(b[x])) + 1) / 3;
            const int alpha = std::clamp(255 - through, 0, 255);
            if (alpha == 0) {
                o[x] = qRgba(0, 0, 0, 0);
                continue;
            }
            auto channel = [alpha](int premultiplied) {
                return std::clamp((premultiplied * 255 + alpha / 2) / alpha, 0, 255);
            };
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
            if (!overBlack.isNull() && overBlack.size() == overWhite.size())
                save(unmatte(overBlack, overWhite), path, pixels);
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
    v.url = Views::url(QStringLiteral("PopoverView"));
    v.properties.insert(QStringLiteral("maxHeight"), maxHeight);
    v.properties.insert(QStringLiteral("monitor"), QVariant::fromValue(static_cast<QObject*>(&monitor)));
    return v;
}

QQmlEngine& engine() {
    static QQmlEngine* e = [] {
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
    auto h = host(popover(monitor, maxHeight), Appearance::dark, QColor(Qt::black), QSizeF(), false);
    if (!h) return {};
    QQmlComponent panelComponent(&engine());
    // The regular material of the panel, as it looks over black in the dark appearance.
    panelComponent.setData("import QtQuick\nRectangle { radius: 22; color: Qt.rgba(0.16, 0.16, 0.16, 0.92) }",
                           QUrl(QStringLiteral("qrc:/dev/panel.qml")));
    if (std::unique_ptr<QQuickItem> owned = create(panelComponent, {})) {
        QQuickItem* panel = owned.release();  // the frame holds it
        QQmlEngine::setObjectOwnership(panel, QQmlEngine::CppOwnership);
        panel->setParent(h->frame);
        panel->setParentItem(h->frame);
        panel->setZ(-1);
        QObject::connect(h->frame, &QQuickItem::widthChanged, panel,
                         [panel, f = h->frame] { panel->setSize(f->size()); });
        QObject::connect(h->frame, &QQuickItem::heightChanged, panel,
                         [panel, f = h->frame] { panel->setSize(f->size()); });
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

namespace {

// Runs `then` once the view's natural height reads the same twice, 50 ms apart (at most 3 s).
template <class Host>
void settledHeight(const Host& h, std::function<void()> then, double last = -1, int looks = 0) {
    const double now = h->naturalSize().height();
    if (now == last || looks >= 60) return then();
    Later::after(
        0.05, [h, then = std::move(then), now, looks]() mutable { settledHeight(h, std::move(then), now, looks + 1); });
}

}  // namespace

void render(Monitor& monitor, Appearance appearance, const QString& path, bool full, std::function<void()> prepare,
            std::function<void()> done) {
    const View view = popover(monitor, full ? 4000 : 680);
    auto h = host(view, appearance, windowBackground(appearance), QSizeF(380, full ? 2400 : 700), true);
    if (!h) {
        if (done) done();
        return;
    }
    Later::after(0.3, [h, path, prepare = std::move(prepare), done = std::move(done)]() mutable {
        afterFirstFrame(h, [h, path, prepare = std::move(prepare), done = std::move(done)]() mutable {
            if (prepare) prepare();
            Later::after(0.3, [h, path, done = std::move(done)]() mutable {
                // A switch flipped for the picture (the details) moves the content for a moment; on a
                // busy machine that can outlast the wait, so the size is taken once it holds still.
                settledHeight(h, [h, path, done = std::move(done)]() mutable {
                    const QSizeF fitted(380, std::max(1.0, h->naturalSize().height()));
                    const QSize pixels(int(std::ceil(fitted.width() * kPixelsPerPoint)),
                                       int(std::ceil(fitted.height() * kPixelsPerPoint)));
                    h->resize(fitted);
                    Later::after(0.4, [h, path, pixels, done = std::move(done)] {
                        grabAndWrite(h, path, pixels, [done] {
                            if (done) done();
                        });
                    });
                });
            });
        });
    });
}

void renderView(const View& view, Appearance appearance, const QString& path, std::function<void()> done) {
    auto h = host(view, appearance, view.background.value_or(QColor(Qt::transparent)), QSizeF(), true);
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
    Later::after(0.4, [h, path, done = std::move(done)] {
        afterFirstFrame(h, [h, path, done] {
            // The size the view asks for once its layout has settled (a popover measures its
            // content after the first layout).
            const QSizeF settled = h->naturalSize();
            h->resize(settled);
            const QSize pixels(int(settled.width() * kPixelsPerPoint), int(settled.height() * kPixelsPerPoint));
            grabAndWrite(h, path, pixels, [done] {
                if (done) done();
            });
        });
    });
}

}  // namespace Quendle::PopoverSnapshot
