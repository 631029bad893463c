// The app's one scheduler for pauses: a stated wait is never cut short. Qt's default timer for waits of
// two seconds and more is coarse and may fire up to 5 % early (a 13 s sleep after 12.4 s).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

#include "Quendle/app/Later.h"

namespace {

TEST(Later, WaitsOnAPreciseTimerAndNeverLessThanStated) {
    QEventLoop loop;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration waited{};
    const QList<QTimer*> before = QCoreApplication::instance()->findChildren<QTimer*>(Qt::FindDirectChildrenOnly);
    Quendle::Later::after(2.5, [&] {
        waited = std::chrono::steady_clock::now() - start;
        loop.quit();
    });

    // The wait's timer: precise, single, for the stated time.
    QTimer* timer = nullptr;
    for (QTimer* t : QCoreApplication::instance()->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        if (!before.contains(t)) timer = t;
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
    EXPECT_EQ(timer->interval(), 2500);
    EXPECT_TRUE(timer->isSingleShot());

    QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a lost wait fails instead of hanging
    loop.exec();
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 2500);
}

}  // namespace
