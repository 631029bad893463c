#include "Quendle/app/PopoverWindow.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTimer>

#include <cmath>

#include "Quendle/app/Monitor.h"
#include "Quendle/app/Pin.h"

namespace Quendle {

namespace {
// A toggle this soon after the focus left the window belongs to the click that took the focus.
constexpr qint64 focusToggleMilliseconds = 300;
}  // namespace

struct PopoverWindow::Impl {
    QPointer<Monitor> monitor;
    QQuickView view;
    std::function<ScreenArea()> area;
    bool watching = false;
    bool wasActive = false;
    bool ordinary = false;
    QElapsedTimer sinceFocusHide;
};

PopoverWindow::PopoverWindow(Monitor* monitor, int maxHeight, QObject* parent)
    : QObject(parent), impl_(new Impl) {
    impl_->monitor = monitor;
    QQuickView& view = impl_->view;
    view.setFlags(Qt::Tool | Qt::FramelessWindowHint);
    view.setTitle("Quendle");
    view.setColor(QColor(0x32, 0x32, 0x32));
    view.setResizeMode(QQuickView::SizeViewToRootObject);
    view.setInitialProperties({{"monitor", QVariant::fromValue<QObject*>(monitor)}, {"maxHeight", maxHeight}});
    view.setSource(QUrl("qrc:/views/qml/PopoverView.qml"));
    for (const auto& e : view.errors()) qWarning("%s", qPrintable(e.toString()));
    view.resize(380, view.rootObject() ? int(std::ceil(view.rootObject()->height())) : 240);

    impl_->area = [this] {
        QScreen* screen = impl_->view.screen() ? impl_->view.screen() : QGuiApplication::primaryScreen();
        if (!screen) return ScreenArea{};
        return ScreenArea{screen->geometry(), screen->availableGeometry()};
    };

    // Pinning: on every resize, move and activation of the window.
    const bool onDisplay = QGuiApplication::platformName() != "offscreen";
    impl_->watching = Pin::watches(monitor && monitor->isDemo(), onDisplay);
    if (impl_->watching) {
        connect(&view, &QWindow::heightChanged, this, &PopoverWindow::pin);
        connect(&view, &QWindow::widthChanged, this, &PopoverWindow::pin);
        connect(&view, &QWindow::yChanged, this, &PopoverWindow::pin);
        connect(&view, &QWindow::xChanged, this, &PopoverWindow::pin);
        connect(&view, &QWindow::activeChanged, this, &PopoverWindow::pin);
    }
    connect(&view, &QWindow::activeChanged, this, [this] {
        if (impl_->view.isActive()) impl_->wasActive = true;
    });
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &PopoverWindow::focusMoved);
}

PopoverWindow::~PopoverWindow() { delete impl_; }

void PopoverWindow::setScreenArea(std::function<ScreenArea()> area) { impl_->area = std::move(area); }

void PopoverWindow::show(const QRect& anchor) {
    QQuickView& view = impl_->view;
    const ScreenArea area = impl_->area();
    if (!view.isVisible()) view.setPosition(Pin::place(anchor, area.available, view.size()));
    impl_->wasActive = false;
    view.show();
    view.raise();
    view.requestActivate();
    if (impl_->monitor) impl_->monitor->setOpen(true);
    // The first placement on a later turn of the event loop, once the window system has the window.
    if (impl_->watching) QTimer::singleShot(0, this, &PopoverWindow::pin);
}

void PopoverWindow::hide() {
    impl_->view.hide();
    if (impl_->monitor) impl_->monitor->setOpen(false);
}

void PopoverWindow::toggle(const QRect& anchor) {
    if (isVisible()) {
        hide();
        return;
    }
    if (impl_->sinceFocusHide.isValid() && impl_->sinceFocusHide.elapsed() < focusToggleMilliseconds) return;
    show(anchor);
}

void PopoverWindow::useAsOrdinaryWindow() {
    if (impl_->ordinary) return;
    impl_->ordinary = true;
    impl_->view.setFlags(Qt::Window);
    // A close of the window by the desktop is the person leaving the app.
    impl_->view.installEventFilter(this);
}

bool PopoverWindow::isOrdinaryWindow() const { return impl_->ordinary; }

bool PopoverWindow::eventFilter(QObject* watched, QEvent* event) {
    if (impl_->ordinary && watched == &impl_->view && event->type() == QEvent::Close) QCoreApplication::quit();
    return QObject::eventFilter(watched, event);
}

bool PopoverWindow::isVisible() const { return impl_->view.isVisible(); }
QQuickWindow* PopoverWindow::window() const { return &impl_->view; }

void PopoverWindow::pin() {
    QQuickView& view = impl_->view;
    const ScreenArea area = impl_->area();
    const auto top = Pin::target(view.y(), area.available.top(), area.full.top(), view.isVisible());
    if (top) view.setY(int(std::lround(*top)));
}

void PopoverWindow::focusMoved(QWindow* focus) {
    QQuickView& view = impl_->view;
    if (impl_->ordinary || !view.isVisible() || !impl_->wasActive) return;
    if (focus == &view || (focus && focus->transientParent() == &view)) return;
    impl_->sinceFocusHide.start();
    hide();
}

}  // namespace Quendle
