#pragma once
// Starting a process at a process id that an ended process had, as the kernel hands a freed id to
// a new process sooner or later. Choosing the id needs root: the next id is set through
// /proc/sys/kernel/ns_last_pid. Test processes of this suite take a lock around that step, so that
// two of them never choose at the same time.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace ReusedPID {

// Why ids cannot be chosen here; empty when they can.
inline std::string unavailable() {
    if (::geteuid() != 0) return "choosing a process id needs root (/proc/sys/kernel/ns_last_pid)";
    if (::access("/proc/sys/kernel/ns_last_pid", W_OK) != 0)
        return "/proc/sys/kernel/ns_last_pid cannot be written here";
    return {};
}

// Calls `launch` (which starts one process and gives its id) right after setting the next id to
// `pid`, until the process it starts has that id; another process of the machine may take the id
// first, and `discard` ends such a process. True when a process got the id; false when another
// process holds it (a test then starts over with a new process to end).
// Start times are counted in clock ticks (10 ms): the new process starts a few ticks after the
// call, so that it is told apart from an ended process that started just before.
inline bool launchAt(pid_t pid, const std::function<pid_t()>& launch, const std::function<void(pid_t)>& discard) {
    ::usleep(50'000);
    const int lock = ::open("/tmp/quendle-tests-ns_last_pid.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return false;
    bool placed = false;
    for (int attempt = 0; attempt < 20 && !placed; ++attempt) {
        const int next = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
        if (next < 0) break;
        const std::string value = std::to_string(pid - 1);
        const bool written = ::write(next, value.data(), value.size()) == static_cast<ssize_t>(value.size());
        ::close(next);
        if (!written) break;
        const pid_t started = launch();
        if (started == pid)
            placed = true;
        else if (started > 0)
            discard(started);
    }
    ::close(lock);
    return placed;
}

}  // namespace ReusedPID
