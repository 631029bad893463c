/*
 * Checks that a race between an operation and a time limit ends in one outcome, first on
 * ResumeOnce by itself and then through withTimeout. The ResumeOnce tests take the result from
 * suspend() before anything resumes it, then read it with get(), which gives the stored value or
 * throws the stored exception. The withTimeout tests pass a lambda that takes a std::stop_token
 * and look at what reaches the caller: the value, the operation's own error or TimeoutError. Time
 * checks are wide, such as 10 seconds against a limit of 60, so a slow machine doesn't fail them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cmath>
#include <limits>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "Corvane/Timeout.h"

using namespace Corvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Reads the file word by word until "Threads:", whose next word is the count. Gives -1 when the
// file can't be opened or the word doesn't turn up.
int threadCount() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "Threads:") {
            int n = 0;
            status >> n;
            return n;
        }
    }
    return -1;
}

// Waits up to `limit` for the process to be back to `target` threads.
bool threadsSettleAt(int target, std::chrono::milliseconds limit) {
    auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        // Fewer threads than the target also count as settled, since a thread counted in the
        // target may itself have ended in the meantime.
        if (threadCount() <= target) return true;
        std::this_thread::sleep_for(5ms);
    }
    // One last look after the deadline covers a limit of zero, where the loop doesn't run, and a
    // thread that ended during the last sleep.
    return threadCount() <= target;
}

}  // namespace

TEST(ResumeOnce, ConcurrentResumesDeliverOneResultAndOneCallback) {
    for (int round = 0; round < 200; ++round) {
        auto guard = std::make_shared<ResumeOnce<int>>();
        auto result = guard->suspend();
        std::atomic<int> callbacks = 0;
        guard->setOnResume([&] { ++callbacks; });
        // The barrier lets both threads go together, so the two resumes overlap as closely as they
        // can; which one wins may differ from round to round.
        std::barrier start(2);
        std::thread a([&] {
            start.arrive_and_wait();
            guard->resume(1);
        });
        std::thread b([&] {
            start.arrive_and_wait();
            guard->resume(std::make_exception_ptr(std::runtime_error("two")));
        });
        // Both resumes must have returned before the callbacks are counted, or a second callback
        // could still be on its way.
        a.join();
        b.join();
        int value = 0;
        try {
            value = result.get();
        } catch (const std::runtime_error&) {
            // The error stands for 2, so either winner gives a number that can be checked; 0 would
            // mean that neither result arrived.
            value = 2;
        }
        EXPECT_TRUE(value == 1 || value == 2);
        EXPECT_EQ(callbacks.load(), 1);
    }
}

TEST(ResumeOnce, LaterResumesAndLateCallbacksDoNothing) {
    // A unique_ptr can't be copied, so this also shows that a result can be moved all the way
    // through.
    ResumeOnce<std::unique_ptr<int>> guard;
    auto result = guard.suspend();
    int callbacks = 0;
    guard.setOnResume([&] { ++callbacks; });
    guard.resume(std::make_unique<int>(7));
    guard.resume(std::make_unique<int>(8));
    guard.resume(std::make_exception_ptr(TimeoutError{}));
    // Adding 100 tells the callbacks apart in the final count: 1 is the first one run once, 2 the
    // first one run twice, 101 the late one run as well.
    guard.setOnResume([&] { callbacks += 100; });
    guard.resume(std::make_unique<int>(9));
    EXPECT_EQ(*result.get(), 7);
    EXPECT_EQ(callbacks, 1);
}

TEST(WithTimeout, FastOperationGivesItsValueAndEndsTheTimer) {
    ASSERT_TRUE(threadsSettleAt(threadCount(), 0ms));
    int before = threadCount();
    auto start = Clock::now();
    auto value = withTimeout(60.0, [](std::stop_token) {
        std::this_thread::sleep_for(50ms);
        return std::make_unique<std::string>("done");
    });
    EXPECT_EQ(*value, "done");
    EXPECT_LT(secondsSince(start), 10.0);
    // Both helper threads are gone long before the 60-second limit.
    EXPECT_TRUE(threadsSettleAt(before, 5000ms));
}

TEST(WithTimeout, NothingOfAWonRaceIsLeftRunningWhenTheCallerGoesOn) {
    // When the operation wins, value or error, the call returns only after both of its threads
    // are done with what they hold: a caller that ends the process at once cuts nothing short.
    // The timer holds the operation's stop source, so the operation's token can no longer be
    // stopped once the timer is gone; the operation held `held`.
    for (int round = 0; round < 20; ++round) {
        auto held = std::make_shared<int>(round);
        std::stop_token seen;
        EXPECT_EQ(withTimeout(60.0,
                              [held, &seen](std::stop_token stop) {
                                  seen = stop;
                                  return *held;
                              }),
                  round);
        EXPECT_FALSE(seen.stop_possible()) << "value, round " << round;
        // The lambda holds a copy of the pointer, so the count is back at 1 only when the last
        // copy of the lambda is destroyed.
        EXPECT_EQ(held.use_count(), 1) << "value, round " << round;

        EXPECT_THROW(withTimeout(60.0,
                                 [held, &seen](std::stop_token stop) -> int {
                                     seen = stop;
                                     throw std::runtime_error("no");
                                 }),
                     std::runtime_error);
        EXPECT_FALSE(seen.stop_possible()) << "error, round " << round;
        EXPECT_EQ(held.use_count(), 1) << "error, round " << round;
    }
}

TEST(WithTimeout, SlowOperationTimesOutAndIsAskedToStop) {
    // Shared and captured by value, because the operation may still be running when the time-out
    // has already reached the caller.
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    auto start = Clock::now();
    EXPECT_THROW(withTimeout(0.1,
                             [stopped](std::stop_token stop) {
                                 // The operation gives up by itself after 20 seconds, so a stop
                                 // request that doesn't come fails the test instead of hanging it.
                                 auto end = Clock::now() + 20s;
                                 while (!stop.stop_requested() && Clock::now() < end) std::this_thread::sleep_for(1ms);
                                 *stopped = stop.stop_requested();
                                 return 42;
                             }),
                 TimeoutError);
    double waited = secondsSince(start);
    EXPECT_GE(waited, 0.09);
    EXPECT_LT(waited, 10.0);
    // The operation stores its flag on its own thread, perhaps after the exception was caught, so
    // the test gives it up to 5 seconds.
    auto end = Clock::now() + 5s;
    while (!*stopped && Clock::now() < end) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(*stopped);
}

TEST(WithTimeout, OperationErrorPassesThrough) {
    auto start = Clock::now();
    try {
        withTimeout(60.0, [](std::stop_token) -> int { throw std::invalid_argument("bad input"); });
        FAIL() << "no error";
    } catch (const TimeoutError&) {
        FAIL() << "time-out instead of the operation's error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "bad input");
    }
    EXPECT_LT(secondsSince(start), 10.0);
}

TEST(WithTimeout, DegenerateLimits) {
    // No time at all: the timer wins against an operation that waits to be stopped.
    for (double seconds : {0.0, -1.0, std::nan("")}) {
        // NaN counts as no time, like zero and a negative limit. The operation returns only once
        // it is asked to stop, so it can't win by being quick.
        EXPECT_THROW(withTimeout(seconds,
                                 [](std::stop_token stop) {
                                     while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
                                     return 0;
                                 }),
                     TimeoutError)
            << seconds;
    }
    // No limit at all: the operation's value.
    EXPECT_EQ(withTimeout(std::numeric_limits<double>::infinity(), [](std::stop_token) { return 5; }), 5);
    EXPECT_STREQ(TimeoutError{}.what(), "TimeoutError");
}
