// The action test quitting a real desktop app: the built quendle, started with "--act quit" and
// the entry id of a busy program installed in a scratch folder, runs the fix flow on it and prints
// each step; the app's processes all end by the quit request, and a copy of the same program
// outside the install folder is left running.
//
// The app holds its quit until the test has read the line printed while the fix works, as an app
// that saves first would, so that line is always the working state. The test loads the machine
// and reads the rules' verdict on it: CTest runs it on its own (see apps.cmake).

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/TempTree.h"
#include "tests/support/Process.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void closeWrite() {
        if (write >= 0) ::close(write);
        write = -1;
    }
};

using TestSupport::environmentWith;

// Starts `path` with its standard output on `out` and, when given, `gate` as descriptor 3.
pid_t spawn(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& env, int out,
            std::optional<int> gate = std::nullopt) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (gate) posix_spawn_file_actions_adddup2(&actions, *gate, 3);
    std::vector<std::string> copies = args, envCopies = env;
    std::vector<char*> argv{const_cast<char*>(path.c_str())}, envp;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envCopies) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(failed, 0) << path;
    return failed ? -1 : pid;
}

// Reads from `fd` until `done` holds for what was read, the pipe closes or `deadline` passes.
template <class Done>
void readUntil(int fd, std::string& text, Clock::time_point deadline, Done done) {
    char buffer[4096];
    while (!done(text)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// A program started by the test with its ready byte read; killed and reaped with the object
// unless the test reaped it already.
// A started program, reaped as soon as it ends, as a desktop session reaps its apps: a process
// that has ended but was not waited for would still be measured.
struct Started {
    pid_t pid = -1;
    std::future<int> ended;
    Started(const std::string& path, const std::vector<std::string>& args, std::optional<int> gate = std::nullopt) {
        Pipe ready;
        pid = spawn(path, args, environmentWith({}), ready.write, gate);
        ready.closeWrite();
        if (pid > 0)
            ended = std::async(std::launch::async, [p = pid] {
                int status = 0;
                ::waitpid(p, &status, 0);
                return status;
            });
        std::string byte;
        readUntil(ready.read, byte, Clock::now() + std::chrono::seconds(30),
                  [](const std::string& t) { return !t.empty(); });
        EXPECT_EQ(byte, "r") << path << " did not start";
    }
    ~Started() {
        if (pid > 0 && ended.valid()) {
            if (ended.wait_for(std::chrono::seconds(0)) != std::future_status::ready) ::kill(pid, SIGKILL);
            ended.get();
        }
    }
    // How the process ended.
    int wait() {
        const int status = ended.valid() ? ended.get() : -1;
        pid = -1;
        return status;
    }
};

std::optional<std::string> statLine(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    return line;
}

// A process that has neither exited nor been reaped.
bool alive(pid_t pid) {
    auto line = statLine(pid);
    if (!line) return false;
    auto close = line->rfind(") ");
    return close != std::string::npos && close + 2 < line->size() && (*line)[close + 2] != 'Z';
}

std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> found;
    for (const auto& p : std::filesystem::directory_iterator("/proc")) {
        const std::string name = p.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        auto line = statLine(std::stoi(name));
        if (!line) continue;
        auto close = line->rfind(") ");
        if (close != std::string::npos && close + 4 < line->size() && std::stoi(line->substr(close + 4)) == parent)
            found.push_back(std::stoi(name));
    }
    return found;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A scratch install of the busy program as a desktop app with the given threads per process,
// started as a main process and two helpers and held by a gate, a copy of the program outside the
// install folder, and the environment quendle runs in.
class ActQuit : public testing::Test {
protected:
    void start(int threads) {
        for (const auto& path : {program, stray}) {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::filesystem::copy_file(QUENDLE_BUSY_HELPER, path);
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        }
        scratch.write("data/applications/" + id + ".desktop",
                      "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=\"" + program + "\" %U\n");
        std::filesystem::create_directories(scratch.path("run"));
        std::filesystem::permissions(scratch.path("run"), std::filesystem::perms::owner_all);
        env = environmentWith({{"XDG_DATA_HOME", scratch.path("data")},
                               {"XDG_DATA_DIRS", scratch.path("none")},
                               {"XDG_CONFIG_HOME", scratch.path("config")},
                               {"XDG_RUNTIME_DIR", scratch.path("run")},
                               {"QT_QPA_PLATFORM", "offscreen"},
                               {"DISPLAY", ""},
                               {"WAYLAND_DISPLAY", ""}});
        app.emplace(program, std::vector<std::string>{std::to_string(threads), "2", "3"}, gate.read);
        gate.closeRead();
        other.emplace(stray, std::vector<std::string>{"0", "0"});
        helpers = childrenOf(app->pid);
    }

    // Runs quendle with `args` (two minutes at most), calling `onText` with all it printed so far
    // whenever more came. Its wait status.
    template <class OnText>
    int run(const std::vector<std::string>& args, std::string& out, OnText onText) {
        Pipe output;
        const pid_t pid = spawn(QUENDLE_BINARY, args, env, output.write);
        output.closeWrite();
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        readUntil(output.read, out, deadline, [&](const std::string& text) {
            onText(text);
            return false;
        });
        if (Clock::now() > deadline) ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }

    TempTree scratch;
    // Names of this run only, so that nothing else on the machine is taken for the app.
    const std::string tag = std::to_string(::getpid());
    const std::string id = "quendle-actquit-" + tag, name = "Act Bee " + tag, file = "actbee-" + tag;
    const std::string program = scratch.path("opt/actbee/" + file), stray = scratch.path("elsewhere/" + file);
    std::vector<std::string> env;
    Pipe gate;  // the app quits once the test closes this
    std::optional<Started> app, other;
    std::vector<pid_t> helpers;
};

}  // namespace

TEST_F(ActQuit, DISABLED_QuitsTheDesktopAppThroughTheFixFlow) {
    // Together busy on over half of the processors.
    start(static_cast<int>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)) / 6 + 1));
    ASSERT_EQ(helpers.size(), 2u);

    // The rules recommend quitting it.
    std::string why;
    run({"why"}, why, [](const std::string&) {});
    EXPECT_NE(why.find("Quit " + name), std::string::npos) << why;

    // The action test: the app is let go once the line printed while the fix works has been read.
    std::string out;
    const int status = run({"--act", "quit", id}, out, [&](const std::string& text) {
        if (gate.write >= 0 && std::regex_search(text, std::regex("(^|\n)After confirm: [^\n]*\n"))) gate.closeWrite();
    });
    gate.closeWrite();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << out;
    const std::vector<std::string> printed = lines(out);
    ASSERT_EQ(printed.size(), 6u) << out;
    EXPECT_EQ(printed[0], "Card: Quit " + name + " ( )");
    EXPECT_EQ(printed[1], "After ask: Optional(Quendle.Monitor.ActionState.confirming)");
    EXPECT_EQ(printed[2], "Question: Quit " + name + "? It will ask to save anything unsaved.");
    EXPECT_EQ(printed[3],
              "After confirm: Optional(Quendle.Monitor.ActionState.working(\"Asking " + name + " to quit\"))");
    // The outcome, with a mention of the memory it freed should the machine have freed much meanwhile.
    EXPECT_TRUE(
        std::regex_match(printed[4], std::regex("Result: " + name + R"( quit\.( \S+ \S+ more memory is free now\.)?)")))
        << printed[4];
    EXPECT_TRUE(printed[5].starts_with("Headline now: ")) << printed[5];
    EXPECT_EQ(printed[5].find(name), std::string::npos)
        << "the verdict after the fix still names the app: " << printed[5];

    // Every process of the app ended by the request to quit: the main process ends by SIGTERM only
    // after both helpers did.
    const int ended = app->wait();
    EXPECT_TRUE(WIFSIGNALED(ended) && WTERMSIG(ended) == SIGTERM) << ended;
    for (pid_t helper : helpers) EXPECT_FALSE(alive(helper)) << helper;

    // The same program outside the install folder still runs.
    EXPECT_TRUE(alive(other->pid));
}

// An app still busy saving when the fix stops waiting for it (about ten seconds): the fix fails,
// the mode prints the failed state and ends with status 0, and nothing was forced.
TEST_F(ActQuit, DISABLED_AppThatHoldsItsQuitFailsTheFix) {
    start(0);
    ASSERT_EQ(helpers.size(), 2u);

    std::string out;
    const int status = run({"--act", "quit", id}, out, [](const std::string&) {});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << out;
    const std::vector<std::string> printed = lines(out);
    ASSERT_EQ(printed.size(), 6u) << out;
    EXPECT_EQ(printed[3],
              "After confirm: Optional(Quendle.Monitor.ActionState.working(\"Asking " + name + " to quit\"))");
    EXPECT_EQ(printed[4], "Result: Optional(Quendle.Monitor.ActionState.failed(\"" + name +
                              " is still open. It may be asking you to save something.\"))");
    EXPECT_TRUE(printed[5].starts_with("Headline now: ")) << printed[5];

    // Still running, helpers too; once it has saved it quits after all.
    EXPECT_TRUE(alive(app->pid));
    for (pid_t helper : helpers) EXPECT_TRUE(alive(helper)) << helper;
    gate.closeWrite();
    const int ended = app->wait();
    EXPECT_TRUE(WIFSIGNALED(ended) && WTERMSIG(ended) == SIGTERM) << ended;
    EXPECT_TRUE(alive(other->pid));
}
