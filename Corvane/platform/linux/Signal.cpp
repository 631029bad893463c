// Signals to processes that are not this process's children: SIGTERM to ask one to end, only
// while it is still the process that was measured, running the program it ran then. Nothing here sends a signal that cannot be
// caught.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "Corvane/platform/Platform.h"
#include "Corvane/platform/linux/Read.h"

namespace Corvane::Platform {

using namespace Linux;

bool processRuns(std::int32_t pid, std::uint64_t start, const std::string& root) {
    if (pid <= 0) return false;
    auto usage = processUsage(pid, root, /*withFootprint=*/false);
    if (!usage || usage->start != start) return false;
    // Not one that has exited and waits to be reaped.
    auto stat = readFile(joinRoot(root, "/proc/" + std::to_string(pid) + "/stat"), 4096);
    if (!stat) return false;
    auto close = stat->rfind(") ");
    if (close == std::string::npos || close + 2 >= stat->size()) return false;
    const char state = (*stat)[close + 2];
    return state != 'Z' && state != 'X';
}

namespace {

// The process that started at `start` still runs `program`: one that executed another program in
// its place keeps its id and start time, but is no longer the process that was measured.
bool stillTheSame(std::int32_t pid, std::uint64_t start, const std::string& program, const std::string& root) {
    return !program.empty() && processRuns(pid, start, root) && processPath(pid, root) == program;
}

}  // namespace

bool terminateProcess(std::int32_t pid, std::uint64_t start, const std::string& program, const std::string& root) {
    // 0 and negative ids address process groups, 1 is init.
    if (pid <= 1) return false;
    // A descriptor for the process first, then the check: once the descriptor is open, the signal
    // can only reach the process that was checked, even if the id is reused meanwhile.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        // Kernels before 5.3, or a sandbox that filters the call: the checked signal by id.
        if (errno != ENOSYS && errno != EPERM) return false;
        return stillTheSame(pid, start, program, root) && ::kill(pid, SIGTERM) == 0;
    }
    const bool sent =
        stillTheSame(pid, start, program, root) && ::syscall(SYS_pidfd_send_signal, fd, SIGTERM, nullptr, 0) == 0;
    ::close(fd);
    return sent;
}

}  // namespace Corvane::Platform
