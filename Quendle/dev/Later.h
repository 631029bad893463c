#pragma once
// Waiting on the main thread without blocking it: run something after a pause, or once a
// condition holds. Every wait is a timer of the application's event loop.

#include <QCoreApplication>
#include <QTimer>

#include <functional>
#include <memory>

namespace Quendle::Later {

// Runs `f` on the main thread `seconds` from now.
inline void after(double seconds, std::function<void()> f) {
    QTimer::singleShot(static_cast<int>(seconds * 1000 + 0.5), QCoreApplication::instance(), std::move(f));
}

// Looks at `done` at once and then every `seconds`, without limit; runs `then` as soon as it holds.
inline void until(double seconds, std::function<bool()> done, std::function<void()> then) {
    if (done()) return then();
    after(seconds, [seconds, done = std::move(done), then = std::move(then)]() mutable {
        until(seconds, std::move(done), std::move(then));
    });
}

}  // namespace Quendle::Later
