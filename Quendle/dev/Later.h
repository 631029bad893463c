#pragma once
// Waiting on the main thread without blocking it: run something after a pause, or once a
// condition holds. Every wait is a timer of the application's event loop.

#include <QCoreApplication>
#include <QTimer>

#include <functional>
#include <memory>

namespace Quendle::Later {

// Runs `f` on the main thread `seconds` from now, never sooner: a precise timer (a coarse one,
// Qt's default from two seconds on, may fire up to 5 % early), a child of the application while
// it waits.
inline void after(double seconds, std::function<void()> f) {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(static_cast<int>(seconds * 1000 + 0.5));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, f = std::move(f)]() mutable {
        timer->deleteLater();
        // What `f` holds goes as soon as it has run, not whenever the timer is deleted.
        const std::function<void()> run = std::move(f);
        f = nullptr;
        run();
    });
    timer->start();
}

// Looks at `done` at once and then every `seconds`, without limit; runs `then` as soon as it holds.
inline void until(double seconds, std::function<bool()> done, std::function<void()> then) {
    if (done()) return then();
    after(seconds, [seconds, done = std::move(done), then = std::move(then)]() mutable {
        until(seconds, std::move(done), std::move(then));
    });
}

}  // namespace Quendle::Later
