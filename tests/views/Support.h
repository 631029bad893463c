#pragma once
// Helpers of the view tests: QML warnings captured while a view loads, a view shown in a window of
// the software renderer, waiting for the event loop, finding items by object name or text.

#include <QAnimationDriver>
#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace ViewTest {

// Collects every warning and critical message while it exists.
class Warnings {
public:
    Warnings();
    ~Warnings();
    QStringList messages() const;
};

// The module's view NAME with initial properties, shown and rendered once.
std::unique_ptr<QQuickView> show(const QString& name, const QVariantMap& properties = {}, int width = 380);

// Runs the event loop until `done` is true or `timeoutMs` passed; answers `done()`.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000);
// One rendered frame of the window (after the next frame swap).
QImage grab(QQuickView& view);

// The first item under `root` (depth first) with this object name.
QQuickItem* byName(QQuickItem* root, const QString& objectName);
// The first visible text item whose text is exactly `text`.
QQuickItem* byText(QQuickItem* root, const QString& text);
// Every text shown by visible items under `root`, in tree order.
QStringList texts(QQuickItem* root);
// Whether the item and all its ancestors are visible.
bool shown(const QQuickItem* item);

// A left click at the centre of the item, as the window system delivers it.
void click(QQuickView& view, QQuickItem* item);

// The clock of every animation, moved by hand while it exists.
struct SteppedClock : QAnimationDriver {
    qint64 now = 0;
    SteppedClock() { install(); }
    ~SteppedClock() override { uninstall(); }
    qint64 elapsed() const override { return now; }
    // Lets newly started animations join (on the event loop), then moves the time on.
    void step(int ms) {
        waitFor([] { return false; }, 20);
        now += ms;
        advance();
    }
};

}  // namespace ViewTest
