#include "Quendle/app/PopoverWindow.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmapCache>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <memory>

#include "Corvane/platform/Platform.h"
#include "Quendle/app/Monitor.h"
#include "Quendle/app/Pin.h"
#include "Quendle/app/Views.h"

namespace Quendle {

namespace {
// A toggle this soon after the focus left the window belongs to the click that took the focus.
constexpr qint64 focusToggleMilliseconds = 300;
}  // namespace

struct PopoverWindow::Impl {
    QPointer<Monitor> monitor;
    int maxHeight = 0;     // the tallest the popover grows on a screen with room for it
    QRect anchor;          // the tray icon it was last shown under (empty: none)
    bool placing = false;  // an ordinary window shown and not yet placed by the window manager
    // The engine outlives the view that shows its objects.
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickView> view;
    std::function<ScreenArea()> area;
    QTimer release;
    bool watching = false;
    bool wasActive = false;
    bool ordinary = false;
    QElapsedTimer sinceFocusHide;
};

PopoverWindow::PopoverWindow(Monitor* monitor, int maxHeight, QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>()) {
    impl_->monitor = monitor;
    impl_->maxHeight = maxHeight;
    impl_->area = [this] {
        QScreen* screen =
            impl_->view && impl_->view->screen() ? impl_->view->screen() : QGuiApplication::primaryScreen();
        if (!screen) return ScreenArea{};
        return ScreenArea{screen->geometry(), screen->availableGeometry()};
    };
    const bool onDisplay = QGuiApplication::platformName() != "offscreen";
    impl_->watching = Pin::watches(monitor && monitor->isDemo(), onDisplay);

    impl_->release.setSingleShot(true);
    impl_->release.setInterval(defaultReleaseDelay);
    connect(&impl_->release, &QTimer::timeout, this, &PopoverWindow::release);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &PopoverWindow::focusMoved);
}

PopoverWindow::~PopoverWindow() {
    impl_->view.reset();
    impl_->engine.reset();
}

void PopoverWindow::setScreenArea(std::function<ScreenArea()> area) { impl_->area = std::move(area); }

void PopoverWindow::setReleaseDelay(std::chrono::milliseconds delay) { impl_->release.setInterval(delay); }

void PopoverWindow::build() {
    impl_->engine = std::make_unique<QQmlEngine>();
    impl_->view = std::make_unique<QQuickView>(impl_->engine.get(), nullptr);
    QQuickView& view = *impl_->view;
    view.setFlags(impl_->ordinary ? Qt::Window : Qt::Tool | Qt::FramelessWindowHint);
    view.setTitle("Quendle");
    view.setColor(QColor(0x32, 0x32, 0x32));
    view.setResizeMode(QQuickView::SizeViewToRootObject);
    view.setInitialProperties(
        {{"monitor", QVariant::fromValue<QObject*>(impl_->monitor.data())}, {"maxHeight", impl_->maxHeight}});
    view.setSource(Views::url(QStringLiteral("PopoverView")));
    for (const auto& e : view.errors()) qWarning("%s", qPrintable(e.toString()));
    view.resize(380, view.rootObject() ? int(std::ceil(view.rootObject()->height())) : 240);

    // A window grown or shrunk by its content stays inside the screen.
    connect(&view, &QWindow::heightChanged, this, &PopoverWindow::keepInside);
    // Pinning: on every resize, move and activation of the window.
    if (impl_->watching) {
        connect(&view, &QWindow::heightChanged, this, &PopoverWindow::pin);
        connect(&view, &QWindow::widthChanged, this, &PopoverWindow::pin);
        connect(&view, &QWindow::yChanged, this, &PopoverWindow::pin);
        connect(&view, &QWindow::xChanged, this, &PopoverWindow::pin);
        connect(&view, &QWindow::activeChanged, this, &PopoverWindow::pin);
    }
    connect(&view, &QWindow::activeChanged, this, [this] {
        if (impl_->view && impl_->view->isActive()) impl_->wasActive = true;
    });
    // A close of the ordinary window by the desktop is the person leaving the app.
    if (impl_->ordinary) view.installEventFilter(this);
    // Escape in the view, when nothing in it took the key.
    if (QQuickItem* root = view.rootObject()) connect(root, SIGNAL(closeRequested()), this, SLOT(viewAskedToClose()));
}

void PopoverWindow::viewAskedToClose() {
    if (!impl_->ordinary) hide();
}

void PopoverWindow::release() {
    if (!impl_->view || impl_->view->isVisible()) return;
    impl_->view->releaseResources();
    impl_->view.reset();
    impl_->engine.reset();
    // The engine's objects that went by deleteLater, the pixmaps drawn for the view (app icons),
    // then the heap they leave free.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QPixmapCache::clear();
    Corvane::Platform::returnFreedMemory();
}

void PopoverWindow::show(const QRect& anchor) {
    impl_->release.stop();
    if (!impl_->view) build();
    QQuickView& view = *impl_->view;
    const ScreenArea area = impl_->area();
    if (!view.isVisible()) {
        impl_->anchor = anchor;
        if (impl_->ordinary) {
            // Placed by the window manager as its other windows are; once it has its frame, the
            // window is fitted so that the whole frame lies on the screen.
            impl_->placing = true;
            fitFramed(area.available);
        } else {
            fitHeight(Pin::tallest(anchor, area.available));
            view.setPosition(Pin::place(anchor, area.available, view.size()));
        }
    }
    impl_->wasActive = false;
    view.show();
    view.raise();
    view.requestActivate();
    if (impl_->monitor) impl_->monitor->setOpen(true);
    // The first placement on a later turn of the event loop, once the window system has the window.
    if (impl_->watching) QTimer::singleShot(0, this, &PopoverWindow::pin);
}

void PopoverWindow::hide() {
    if (impl_->view) {
        impl_->view->hide();
        impl_->release.start();
    }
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
    if (!impl_->view) return;
    impl_->view->setFlags(Qt::Window);
    impl_->view->installEventFilter(this);
}

bool PopoverWindow::eventFilter(QObject* watched, QEvent* event) {
    if (impl_->ordinary && watched == impl_->view.get()) {
        if (event->type() == QEvent::Close) QCoreApplication::quit();
        // Shown on the screen, the window has its frame and the place the window manager chose.
        if (event->type() == QEvent::Expose && impl_->placing && impl_->view->isExposed()) {
            impl_->placing = false;
            QTimer::singleShot(0, this, &PopoverWindow::keepInside);
        }
    }
    return QObject::eventFilter(watched, event);
}

bool PopoverWindow::isVisible() const { return impl_->view && impl_->view->isVisible(); }
QQuickWindow* PopoverWindow::window() const { return impl_->view.get(); }

void PopoverWindow::fitHeight(int tallest) {
    QQuickItem* root = impl_->view ? impl_->view->rootObject() : nullptr;
    const int wanted = std::min(impl_->maxHeight, tallest);
    if (!root || root->property("maxHeight").toInt() == wanted) return;
    root->setProperty("maxHeight", wanted);
    // The view follows its root's new height on a later turn of the event loop; the window is
    // placed for that height now.
    impl_->view->resize(impl_->view->width(), int(std::ceil(root->height())));
}

void PopoverWindow::fitFramed(const QRect& available) {
    const QMargins frame = impl_->view->frameMargins();
    fitHeight(available.height() - 2 * int(Pin::gap) - frame.top() - frame.bottom());
}

void PopoverWindow::keepInside() {
    if (!isVisible()) return;
    QQuickView& view = *impl_->view;
    const QRect available = impl_->area().available;
    if (!impl_->ordinary) {
        // Above a tray icon the bottom edge stays by the icon; below one the top edge stays.
        if (Pin::opensAbove(impl_->anchor, available)) view.setY(Pin::place(impl_->anchor, available, view.size()).y());
        return;
    }
    if (impl_->placing) return;
    fitFramed(available);

    // The same few points from the screen's edges as a popover keeps, which also take up what
    // the frame's margins lose to rounding at a fractional scale.
    const int gap = int(Pin::gap);
    const QRect outer = view.frameGeometry();
    const QPoint corner = Pin::inside(outer, available.adjusted(gap, gap, -gap, -gap));
    if (corner != outer.topLeft()) view.setFramePosition(corner);
}

void PopoverWindow::pin() {
    if (!impl_->view || impl_->ordinary) return;
    QQuickView& view = *impl_->view;
    const ScreenArea area = impl_->area();
    const auto top = Pin::target(view.y(), area.available.top(), area.full.top(), view.isVisible());
    if (top) view.setY(int(std::lround(*top)));
}

void PopoverWindow::focusMoved(QWindow* focus) {
    if (impl_->ordinary || !isVisible() || !impl_->wasActive) return;
    QQuickView& view = *impl_->view;
    if (focus == &view || (focus && focus->transientParent() == &view)) return;
    impl_->sinceFocusHide.start();
    hide();
}

}  // namespace Quendle
