/*
 * Reads the monotonic clock as nanoseconds, and sleeps against the boot-time clock, which also
 * counts time spent suspended.
 */
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>

#include "Corvane/platform/Platform.h"

namespace Corvane::Platform {

std::uint64_t monotonicNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

void sleepContinuously(double seconds) {
    // Written as a negation so that NaN returns here too.
    if (!(seconds > 0)) return;
    // Keeps the cast to time_t in range, even for infinity.
    seconds = std::min(seconds, 1e8);
    timespec due{};
    clock_gettime(CLOCK_BOOTTIME, &due);
    const double whole = std::floor(seconds);
    due.tv_sec += static_cast<time_t>(whole);
    due.tv_nsec += static_cast<long>((seconds - whole) * 1e9);
    // tv_nsec must stay below one second: 0.9 s plus 0.3 s carries to 1 s and 0.2 s.
    if (due.tv_nsec >= 1'000'000'000L) {
        due.tv_sec += 1;
        due.tv_nsec -= 1'000'000'000L;
    }
    // An absolute deadline: a sleep resumed after a signal ends at the same moment.
    while (clock_nanosleep(CLOCK_BOOTTIME, TIMER_ABSTIME, &due, nullptr) == EINTR) {
    }
}

}  // namespace Corvane::Platform
