#include "Corvane/Timeout.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace Corvane {

const char* TimeoutError::what() const noexcept { return "TimeoutError"; }

namespace Detail {

void sleepUnlessStopped(double seconds, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // A limit beyond a century is no limit; it would overflow the clock's arithmetic anyway.
    if (std::isinf(seconds) || seconds > 3.2e9) {
        wake.wait(lock, stop, [] { return false; });
        return;
    }
    if (!(seconds > 0)) return;
    auto limit =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    wake.wait_until(lock, stop, std::chrono::steady_clock::now() + limit, [] { return false; });
}

}  // namespace Detail
}  // namespace Corvane
