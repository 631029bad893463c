/*
 * Starts a child with its standard streams redirected and serves its pipes from one poll loop, so
 * that a full pipe in one direction does not stall the others. run() prepares arguments and
 * environment, spawns, closes the child's pipe ends here, then feeds input and collects both
 * outputs until they end or the time limit passes. Only after that are the remaining pipes closed
 * and the child reaped for its status.
 */
#include "tests/support/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace TestSupport {

// Names are compared whole, up to the first '=': changing PATH leaves PATHS=x alone. Changed names
// are dropped first and added back only with a value, so {A: "", B: "1"} removes A and leaves a
// single B=1.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!changes.count(entry.substr(0, entry.find('=')))) entries.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (!value.empty()) entries.push_back(name + "=" + value);
    return entries;
}

namespace {

// The -1 makes a second call harmless, and poll skips a negative descriptor.
void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

Outcome run(const std::string& program, const std::vector<std::string>& args, const Run& how) {
    std::signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not kill the test
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    // Close-on-exec keeps the originals out of the child; the copies made by adddup2 survive. A
    // child holding in[1] itself would never see its input end.
    if (pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC) || (how.input && pipe2(in, O_CLOEXEC)))
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (how.input) {
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!how.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, how.folder.c_str());

    std::string binary = program;
    std::vector<std::string> copies = args;
    std::vector<char*> argv{binary.data()};
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> entries = environmentWith(how.env);
    std::vector<char*> envp;
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, reading the outputs would never reach their end.
    closeFd(in[0]);
    closeFd(out[1]);
    closeFd(err[1]);
    if (spawned != 0) {
        for (int* fd : {&in[1], &out[0], &err[0]}) closeFd(*fd);
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));
    }

    Outcome o;
    const std::string input = how.input.value_or("");
    std::size_t written = 0;
    if (input.empty()) {
        closeFd(in[1]);
    } else {
        fcntl(in[1], F_SETFL, O_NONBLOCK);  // a child that writes much before it reads must not stall the feeding
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(how.seconds);
    int* readers[2] = {&out[0], &err[0]};
    char buf[65536];
    while (out[0] >= 0 || err[0] >= 0) {
        int wait = -1;
        if (how.seconds > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Less than a whole millisecond left counts as expired. What was read so far stays in
            // the outcome, and the killed child is still reaped below.
            if (left.count() <= 0) {
                kill(pid, SIGKILL);
                break;
            }
            wait = static_cast<int>(left.count());
        }
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
        if (poll(fds, 3, wait) < 0 && errno != EINTR) break;
        // An error or hang-up counts as ready too: the write then fails with EPIPE, which closes
        // the input. A partial write advances `written`, and the rest goes in later rounds.
        if (in[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(in[1], input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) closeFd(in[1]);
        }
        for (int k = 0; k < 2; ++k) {
            // A hang-up can arrive with data still in the pipe, so reading goes on until it
            // returns 0.
            if (*readers[k] < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(*readers[k], buf, sizeof buf);
            if (n > 0) {
                (k == 0 ? o.out : o.err).append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                closeFd(*readers[k]);
            }
        }
    }
    for (int* fd : {&in[1], &out[0], &err[0]}) closeFd(*fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

Outcome runQuendle(const std::vector<std::string>& args, const Run& how) { return run(QUENDLE_BINARY, args, how); }

}  // namespace TestSupport
