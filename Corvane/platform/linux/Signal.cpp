// Signals to processes that are not this process's children: SIGTERM to ask one to end, signal 0
// to see whether it still exists. Nothing here sends a signal that cannot be caught.
#include <signal.h>

#include <cerrno>

#include "Corvane/platform/Platform.h"

namespace Corvane::Platform {

bool terminateProcess(std::int32_t pid) {
    // 0 and negative ids address process groups, 1 is init.
    if (pid <= 1) return false;
    return ::kill(pid, SIGTERM) == 0;
}

bool processExists(std::int32_t pid) {
    if (pid <= 0) return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace Corvane::Platform
