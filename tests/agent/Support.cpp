/*
 * Runs a child program with its standard streams on pipes, and points XDG_DATA_HOME at a scratch
 * folder while a TempDataHome lives. runQuendle hands the built binary to runProgram, which spawns
 * it, feeds input and drains both outputs in one poll loop, then reaps it. The child inherits
 * environ, so a TempDataHome made before the call sets the value it sees.
 */
#include "Support.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace AgentTest {

Outcome runQuendle(const std::vector<std::string>& args, const std::string& input) {
    return runProgram(QUENDLE_BINARY, args, input);
}

Outcome runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
    std::signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not kill the test
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // Closed in the child after the dup2 calls: a leftover copy of in[1] would keep its own
    // standard input from ever ending.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);

    std::string binary = program;
    std::vector<char*> argv{binary.data()};
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&actions);
    // With the write ends still open here, out[0] and err[0] would never reach end of file and the
    // loop below would not finish.
    close(in[0]);
    close(out[1]);
    close(err[1]);

    Outcome o;
    std::size_t written = 0;
    int inFd = in[1];
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    }
    int* readers[2] = {&out[0], &err[0]};
    char buf[65536];
    while (out[0] >= 0 || err[0] >= 0) {
        // poll skips negative descriptors and leaves their revents at 0, so a closed stream keeps
        // its slot.
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
        if (poll(fds, 3, -1) < 0 && errno != EINTR) break;
        if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(inFd, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            // A failed write, such as EPIPE once the child has closed its input, drops the rest;
            // output is still collected.
            if (n < 0 || written == input.size()) {
                close(inFd);
                inFd = -1;
            }
        }
        for (int k = 0; k < 2; ++k) {
            if (*readers[k] < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(*readers[k], buf, sizeof buf);
            if (n > 0) {
                (k == 0 ? o.out : o.err).append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(*readers[k]);
                *readers[k] = -1;
            }
        }
    }
    if (inFd >= 0) close(inFd);
    int status = 0;
    waitpid(pid, &status, 0);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

TempDataHome::TempDataHome() {
    std::string templ = (std::filesystem::temp_directory_path() / "quendle-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp");
    path_ = templ;
    // The flag tells an unset variable from one set to an empty string, so the destructor can
    // restore either.
    if (const char* old = std::getenv("XDG_DATA_HOME")) {
        hadPrevious_ = true;
        previous_ = old;
    }
    setenv("XDG_DATA_HOME", path_.c_str(), 1);
}

TempDataHome::~TempDataHome() {
    if (hadPrevious_) {
        setenv("XDG_DATA_HOME", previous_.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace AgentTest
