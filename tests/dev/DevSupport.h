#pragma once
// Helpers for the developer-mode tests: running the event loop until an asynchronous operation
// reports back.

#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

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

// The user defaults of the tests in this process live in a folder of their own, never in the
// person's settings.
class IsolatedSettings : public testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_->path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_->path());
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

}  // namespace DevSupport
