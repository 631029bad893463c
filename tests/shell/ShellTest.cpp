#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../platform/ProcFiles.h"
#include "../platform/TempTree.h"
#include "Corvane/Shell.h"

using namespace Corvane;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::optional<Shell::Output> sh(const std::string& script, double timeout = 5) {
    return Shell::run("/bin/sh", {"-c", script}, timeout);
}

// Alive and not a zombie.
bool running(pid_t pid) {
    // The command name stands in parentheses and may contain spaces or ')' itself, so the search
    // starts from the last one: in "12 (a) b) S 1" the state S is two characters after it. Text
    // without a ')' counts as not running.
    std::string text = TestProc::text("/proc/" + std::to_string(pid) + "/stat");
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Retries while the file is missing or still empty. On running out of time it returns 0, which
// callers must rule out before using it, since kill with 0 signals the whole process group.
pid_t readPID(const std::string& file, double wait = 3) {
    auto start = Clock::now();
    while (secondsSince(start) < wait) {
        std::ifstream in(file);
        pid_t pid = 0;
        if (in >> pid && pid > 0) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// The iterator's own descriptor is counted as well, so the number is only good for comparing with
// another call.
std::size_t openDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// Child processes of this process, zombies included.
std::vector<pid_t> children() {
    std::vector<pid_t> found;
    for (const auto& p : TestProc::processes()) {
        char state;
        long ppid;
        // A zombie keeps its entry and its parent until it is waited for, so a child nobody reaped
        // shows up here.
        if (std::sscanf(p.fields.c_str(), " %c %ld", &state, &ppid) == 2 && ppid == ::getpid()) found.push_back(p.pid);
    }
    return found;
}

}  // namespace

TEST(Shell, StatusOutputAndStreams) {
    ::setenv("PATH", "/caller/only", 1);
    struct Case {
        const char* script;
        std::int32_t status;
        const char* output;
    };
    // The status is an exit code or a signal number, so 9 alone does not tell which. Octal 377 is
    // the byte 0xFF, which UTF-8 never contains, and it becomes U+FFFD; the expected literal is
    // split because "b" would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"printf 'three\\n'; exit 3", 3, "three\n"},
        {"/bin/echo err >&2; /bin/echo out", 0, "out\n"},  // standard error is discarded
        {"/bin/cat; /bin/echo done", 0, "done\n"},         // standard input is at its end
        {"/bin/echo \"$PATH\"", 0,
         "/usr/local/bin:/opt/homebrew/bin:/Applications/Docker.app/Contents/Resources/bin:"
         "/usr/bin:/bin:/usr/sbin:/sbin\n"},
        {"printf 'a\\377b'", 0,
         "a\xEF\xBF\xBD"
         "b"},                  // repaired, not rejected
        {"kill -9 $$", 9, ""},  // ended by a signal: its number
    };
    for (const auto& c : cases) {
        auto output = sh(c.script);
        ASSERT_TRUE(output) << c.script;
        EXPECT_EQ(output->status, c.status) << c.script;
        EXPECT_EQ(output->stdout, c.output) << c.script;
    }
    // This is more than a Linux pipe holds by default (65536 bytes), so head would block until the
    // time-out if its output were not drained while it runs.
    auto large = Shell::run("/usr/bin/head", {"-c", "200000", "/dev/zero"}, 5);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->stdout.size(), 200000u);
}

TEST(Shell, MissingExecutableGivesNothingAtOnce) {
    // Far below the ten-second time-out, whatever the machine's load: nothing was waited for.
    auto start = Clock::now();
    EXPECT_FALSE(Shell::run("/nonexistent/tool", {}, 10));
    EXPECT_FALSE(Shell::run("/etc/hostname", {}, 10)) << "not executable";
    EXPECT_LT(secondsSince(start), 5.0);
}

TEST(Shell, TimeOutsTerminateThenKill) {
    // Lower bounds hold on any machine (nothing can end before its time); upper bounds only show
    // that a thirty-second sleep was not waited for, so a loaded or sanitizer machine keeps them.
    TempTree tree;
    // Sleeping past the time-out: nothing, at the time-out; SIGTERM ends it.
    auto start = Clock::now();
    EXPECT_FALSE(sh("echo $$ > " + tree.path("a") + "; exec /bin/sleep 30", 0.5));
    EXPECT_GE(secondsSince(start), 0.45);
    EXPECT_LT(secondsSince(start), 10.0);
    pid_t a = readPID(tree.path("a"));
    ASSERT_GT(a, 0);
    auto ended = Clock::now();
    while (running(a) && secondsSince(ended) < 10) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(running(a));

    // Ignoring SIGTERM: it outlives the time-out and is killed only once a second more has passed.
    start = Clock::now();
    EXPECT_FALSE(sh("echo $$ > " + tree.path("b") + "; trap '' TERM; exec /bin/sleep 30", 0.5));
    pid_t b = readPID(tree.path("b"));
    ASSERT_GT(b, 0);
    EXPECT_TRUE(running(b)) << "the run answered at its time-out, before anything was forced";
    while (running(b) && secondsSince(start) < 20) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(running(b));
    EXPECT_GE(secondsSince(start), 1.45) << "nothing is forced before the second has passed";
    EXPECT_LT(secondsSince(start), 20.0);

    // Closing standard output early does not help: the status is not awaited past the time-out.
    start = Clock::now();
    EXPECT_FALSE(sh("exec >&-; /bin/sleep 30", 0.5));
    EXPECT_LT(secondsSince(start), 10.0);
}

TEST(Shell, AProcessLeftBehindHoldingTheOutputKeepsNothingOfOurs) {
    TempTree tree;
    ASSERT_TRUE(sh("true"));
    const std::size_t descriptors = openDescriptors();
    // The tool exits at once but leaves a background process with its standard output.
    auto start = Clock::now();
    EXPECT_FALSE(sh("/bin/sleep 30 & echo $! > " + tree.path("left") + "; echo started", 0.3));
    EXPECT_LT(secondsSince(start), 10.0) << "the background sleep's output is not waited for";
    pid_t left = readPID(tree.path("left"));
    ASSERT_GT(left, 0);
    // A second after the time-out the pipe is given up: no zombie, no descriptor.
    while ((!children().empty() || openDescriptors() != descriptors) && secondsSince(start) < 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(children().empty());
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_TRUE(running(left)) << "what the tool left behind is not ours to end";
    ::kill(left, SIGKILL);
}

TEST(Shell, ManyRunsLeaveNoChildAndNoDescriptor) {
    ASSERT_TRUE(sh("true"));  // the background machinery exists from here on
    const std::size_t descriptors = openDescriptors();
    std::vector<std::thread> threads;
    std::atomic<int> outputs{0}, nothing{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                std::optional<Shell::Output> out;
                switch ((t * 50 + i) % 10) {
                    case 0: out = sh("exec /bin/sleep 10", 0.05); break;
                    case 1: out = sh("trap '' TERM; exec /bin/sleep 10", 0.05); break;
                    case 2: out = Shell::run("/nonexistent", {}, 1); break;
                    default: out = sh("echo " + std::to_string(i) + "; exit " + std::to_string(i % 4)); break;
                }
                (out ? outputs : nothing)++;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(outputs + nothing, 200);
    // The numbers 0 to 199 hit each remainder 20 times, so the three cases without a result make 3
    // * 20 = 60. The other 140 count as outputs whatever their exit status.
    EXPECT_EQ(nothing, 60);
    // The SIGTERM-deaf ones are killed a second after their time-outs.
    auto start = Clock::now();
    while (!children().empty() && secondsSince(start) < 5) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(children().empty());
    EXPECT_EQ(openDescriptors(), descriptors);
}

// Candidates are added from the last choice to the first, so each executable one must change the
// answer. A file earlier in the order that cannot be executed is passed over.
TEST(Shell, DockerCLICandidatesInOrder) {
    TempTree tree;
    auto executable = [&](const std::string& relative) {
        tree.write(relative, "#!/bin/sh\n");
        ::chmod(tree.path(relative).c_str(), 0755);
    };
    EXPECT_FALSE(Shell::dockerCLI(tree.root()));
    executable("Applications/Docker.app/Contents/Resources/bin/docker");
    EXPECT_EQ(Shell::dockerCLI(tree.root()), tree.path("Applications/Docker.app/Contents/Resources/bin/docker"));
    executable("opt/homebrew/bin/docker");
    tree.write("usr/local/bin/docker", "not executable");
    EXPECT_EQ(Shell::dockerCLI(tree.root()), tree.path("opt/homebrew/bin/docker"));
    executable("usr/local/bin/docker");
    // A slash at the end of the root must not appear doubled in the result.
    EXPECT_EQ(Shell::dockerCLI(tree.root() + "/"), tree.path("usr/local/bin/docker"));
}
