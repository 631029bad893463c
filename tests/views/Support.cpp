/*
 * Lets a test load a QML view in a real window, drive it and read back what it shows. A test
 * normally keeps a Warnings object alive around show(), waits with waitFor() until the view has
 * settled, then looks items up and clicks them. The message capture is process-wide state behind
 * one mutex, shared by all Warnings objects.
 */
#include "Support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QQmlEngine>
#include <QTest>

#include "Quendle/app/Views.h"

namespace ViewTest {

namespace {
QMutex mutex;
QStringList captured;
QtMessageHandler previous = nullptr;
int depth = 0;

// Only warnings and worse are recorded, but every message goes on to the handler that was there
// before, so normal log output is kept.
void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        QMutexLocker lock(&mutex);
        captured << message;
    }
    if (previous) previous(type, context, message);
}
}  // namespace

Warnings::Warnings() {
    QMutexLocker lock(&mutex);
    // Only the outermost object clears the list and installs the handler. A nested one shares the
    // list: after warning A, an inner object and warning B, both objects report A and B.
    if (depth++ == 0) {
        captured.clear();
        previous = qInstallMessageHandler(handler);
    }
}

Warnings::~Warnings() {
    QMutexLocker lock(&mutex);
    if (--depth == 0) qInstallMessageHandler(previous);
}

QStringList Warnings::messages() const {
    QMutexLocker lock(&mutex);
    return captured;
}

std::unique_ptr<QQuickView> show(const QString& name, const QVariantMap& properties, int width) {
    // The graphics API has to be chosen before the first QQuickWindow is constructed; the static
    // initialiser does it once, on the first call.
    static const bool software = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    (void)software;
    auto view = std::make_unique<QQuickView>();
    view->setColor(QColor(0x32, 0x32, 0x32));
    view->setResizeMode(QQuickView::SizeViewToRootObject);
    // Initial properties must be set before setSource(), which creates the root object from them.
    view->setInitialProperties(properties);
    view->setSource(Quendle::Views::url(name));
    // The root is null when loading failed. A root with its own width keeps it: with 380 passed, a
    // width of 0 becomes 380 and a width of 500 stays.
    if (view->rootObject() && width > 0 && view->rootObject()->width() <= 0) view->rootObject()->setWidth(width);
    view->show();
    view->requestActivate();
    (void)QTest::qWaitForWindowExposed(view.get());
    (void)QTest::qWaitForWindowActive(view.get());
    // The wait results are ignored, so the view is returned even if loading failed or the window
    // never became active.
    return view;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // The condition comes before the clock, so one that already holds returns true without
    // processing any event, even with a timeout of 0.
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents() leaves deleteLater() objects alone, so their deletion is run here;
        // otherwise a condition waiting for an item to go away could time out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

QImage grab(QQuickView& view) { return view.grabWindow(); }

QQuickItem* byName(QQuickItem* root, const QString& objectName) {
    if (!root) return nullptr;
    if (root->objectName() == objectName) return root;
    // Walks visual children, hidden ones included, unlike the text lookups below.
    for (auto* child : root->childItems())
        if (auto* found = byName(child, objectName)) return found;
    return nullptr;
}

bool shown(const QQuickItem* item) {
    for (; item; item = item->parentItem())
        if (!item->isVisible()) return false;
    return true;
}

namespace {
void collect(QQuickItem* item, QStringList& out, const QString* exact, QQuickItem** found) {
    // A hidden item ends the walk for its whole subtree.
    if (!item || !item->isVisible()) return;
    // Matched by class name through the meta-object, which also accepts types derived from it.
    if (item->inherits("QQuickText")) {
        const QString t = item->property("text").toString();
        // Keeps the first match in tree order; later items with the same text don't replace it.
        // `found` must be set whenever `exact` is.
        if (exact && t == *exact && !*found) *found = item;
        if (!t.isEmpty()) out << t;
    }
    for (auto* child : item->childItems()) collect(child, out, exact, found);
}
}  // namespace

QQuickItem* byText(QQuickItem* root, const QString& text) {
    QStringList ignored;
    QQuickItem* found = nullptr;
    collect(root, ignored, &text, &found);
    return found;
}

QStringList texts(QQuickItem* root) {
    QStringList out;
    collect(root, out, nullptr, nullptr);
    return out;
}

void click(QQuickView& view, QQuickItem* item) {
    // Scene coordinates are the window's coordinates: a 40 by 20 item at (100, 50) is clicked at
    // (120, 60). The item must not be null, and something lying on top of it may take the click
    // instead.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

}  // namespace ViewTest
