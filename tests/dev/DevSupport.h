#pragma once
// Helpers for the developer-mode tests: running the event loop until an asynchronous operation
// reports back.

#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace DevSupport {

// Starts `start` with a completion callback and runs the event loop until it is called (a minute
// at most, so that a lost callback fails the test instead of hanging it). True when it was called.
inline bool wait(const std::function<void(std::function<void()>)>& start) {
    QEventLoop loop;
    bool called = false;
    start([&] {
        called = true;
        loop.quit();
    });
    if (!called) {
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return called;
}

}  // namespace DevSupport
