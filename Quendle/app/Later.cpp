/*
 * Turns pauses into single-shot timers. `after` and `until` go through `schedule`, which reads
 * `scheduler()` anew each time, so a replacement also governs the next look of an `until` already
 * under way.
 */
#include "Quendle/app/Later.h"

#include <QCoreApplication>
#include <QTimer>

namespace Quendle::Later {

Scheduler& scheduler() {
    static Scheduler s = &precise;
    return s;
}

void precise(int milliseconds, QObject* context, std::function<void()> run) {
    // A child of its context (or of the application), so that it goes with it unrun.
    auto* timer = new QTimer(context ? context : QCoreApplication::instance());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(milliseconds);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, f = std::move(run)]() mutable {
        timer->deleteLater();
        // Moved out so that the captures go when this call returns, not when the timer is deleted
        // later.
        const std::function<void()> once = std::move(f);
        f = nullptr;
        once();
    });
    timer->start();
}

void schedule(int milliseconds, QObject* context, std::function<void()> run) {
    scheduler()(milliseconds, context, std::move(run));
}

void after(double seconds, std::function<void()> run) {
    // Adding 0.5 rounds to the nearest millisecond: 0.0016 s gives 2.1, cut to 2.
    schedule(static_cast<int>(seconds * 1000 + 0.5), nullptr, std::move(run));
}

void until(double seconds, std::function<bool()> done, std::function<void()> then) {
    if (done()) return then();
    after(seconds, [seconds, done = std::move(done), then = std::move(then)]() mutable {
        until(seconds, std::move(done), std::move(then));
    });
}

}  // namespace Quendle::Later
