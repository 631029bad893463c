// Child processes through posix_spawn: standard input and error on /dev/null, standard output
// on a pipe, no other descriptor inherited, signal dispositions reset to their defaults.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "Corvane/platform/Platform.h"

// Runs helper programs and gives their output and exit status back to the caller. launch builds
// the pipe, the argument list and the environment, then wraps the new pid and the pipe's read end
// in a shared object. The caller reads the output and waits for the exit in separate steps. The
// output descriptor is used without the lock, while mutex_ guards reaped_ and status_, so that no
// signal goes to a pid this object has already reaped.
extern char** environ;

namespace Corvane::Platform {

std::vector<std::string> environmentWith(const std::string& name, const std::string& value) {
    std::vector<std::string> environment;
    const std::string prefix = name + "=";
    for (char** entry = environ; entry && *entry; ++entry) {
        // The prefix includes the equals sign, so replacing HOME drops "HOME=/x" but keeps
        // "HOMEPAGE=y". Repeated old assignments are all dropped, which leaves the one appended
        // below as the only one.
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) environment.emplace_back(*entry);
    }
    environment.push_back(prefix + value);
    return environment;
}

std::shared_ptr<ChildProcess> ChildProcess::launch(const std::string& path, const std::vector<std::string>& args,
                                                   const std::vector<std::string>& environment) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return nullptr;
    // Keep both ends clear of the standard descriptors the file actions below replace.
    for (int& fd : fds) {
        if (fd > 2) continue;
        // Takes the lowest free descriptor from 3 up. A write end left on 0 would be replaced by
        // /dev/null in the child before it could be copied to standard output.
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
        fd = moved;
    }
    // A failed move leaves -1 in the slot with its old descriptor already closed, so only the
    // non-negative ends are still open.
    if (fds[0] < 0 || fds[1] < 0) {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
        return nullptr;
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copy on 1 does not carry close-on-exec, so it survives the exec. It has to be made
    // before the action that closes everything from 3 up, which includes the original.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Ignored signals and the blocked mask would otherwise pass through exec to the new program.
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // The arrays borrow the callers' strings, which stay alive until posix_spawn has returned.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = 0;
    int error = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);
    // With our write end closed above, the reader sees end of file once the child's side has
    // closed its copies. posix_spawn returns its error number instead of setting errno.
    if (error != 0) {
        ::close(fds[0]);
        return nullptr;
    }
    return std::make_shared<ChildProcess>(pid, fds[0]);
}

ChildProcess::~ChildProcess() {
    if (outputFD_ >= 0) ::close(outputFD_);
    std::lock_guard lock(mutex_);
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

std::string ChildProcess::readOutputToEnd(std::optional<double> seconds) {
    using Clock = std::chrono::steady_clock;
    std::string output;
    if (outputFD_ < 0) return output;
    // Limits beyond a few years are no limit (and would overflow the clock's arithmetic).
    const bool limited = seconds && *seconds < 1e8;
    // A zero or negative limit is a deadline already reached: the loop ends before its first read
    // and the output is empty.
    const auto deadline = limited ? Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(std::max(*seconds, 0.0)))
                                  : Clock::time_point::max();
    char buffer[16384];
    for (;;) {
        if (limited) {
            // Rounded up, so that 0.4 ms left still polls for 1 ms instead of counting as expired.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            pollfd ready{outputFD_, POLLIN, 0};
            int r = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
            if (r < 0 && errno != EINTR) break;
            if (r <= 0) continue;
        }
        ssize_t n = ::read(outputFD_, buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(outputFD_);
    // Makes a second call return an empty string and keeps the destructor from closing the number
    // again.
    outputFD_ = -1;
    return output;
}

std::int32_t ChildProcess::waitForExit() {
    // Wait without reaping, so that the id stays ours until reaped under the lock.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    // Another caller may have reaped the child between the wait above and this lock; the status it
    // stored is then returned.
    std::lock_guard lock(mutex_);
    if (reaped_) return status_;
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    // An exit code is kept as it is and a fatal signal becomes its number: exit(3) gives 3,
    // SIGKILL gives 9.
    if (r == pid_) {
        if (WIFEXITED(status))
            status_ = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            status_ = WTERMSIG(status);
    } else {
        status_ = -1;  // reaped elsewhere (SIGCHLD ignored): the status is lost
    }
    return status_;
}

bool ChildProcess::isRunning() {
    std::lock_guard lock(mutex_);
    if (reaped_) return false;
    siginfo_t info{};
    // WNOWAIT leaves an ended child for waitForExit to collect. While the child still runs, the
    // call succeeds and si_pid stays 0.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    return info.si_pid == 0;
}

void ChildProcess::sendSignal(int signal) {
    std::lock_guard lock(mutex_);
    if (!reaped_) ::kill(pid_, signal);
}

}  // namespace Corvane::Platform
