/*
 * Checks that sleepContinuously lasts its full time on the steady clock while a second thread
 * keeps signalling the sleeping thread.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Corvane/platform/Platform.h"

using namespace Corvane::Platform;

namespace {

std::atomic<int> interruptions{0};
void countInterruption(int) { ++interruptions; }

double secondsOf(void (*sleep)(double), double seconds) {
    auto start = std::chrono::steady_clock::now();
    sleep(seconds);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Signals that interrupt the sleep (a handler without SA_RESTART) do not end it early.
TEST(SleepContinuously, SignalsDoNotShortenIt) {
    struct sigaction action {
    }, previous{};
    action.sa_handler = countInterruption;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    const pthread_t sleeper = pthread_self();
    interruptions = 0;
    std::thread interrupter([sleeper] {
        for (int i = 0; i < 3; ++i) {
            // The signals arrive after about 40, 80 and 120 ms, inside the 300 ms sleep. The gaps
            // keep them from merging while pending.
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            pthread_kill(sleeper, SIGUSR1);
        }
    });
    double slept = secondsOf(sleepContinuously, 0.3);
    // Join before restoring the old handler, as a late SIGUSR1 would by default end the process.
    interrupter.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(interruptions, 3);
    EXPECT_GE(slept, 0.3);
}

}  // namespace
