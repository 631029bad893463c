// A process that executes another program in its place keeps its id and its start time: the
// sampler sees the new program, and a fix offered for the old one leaves it alone.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../platform/TempTree.h"
#include "Corvane/Rules.h"
#include "Corvane/Sampler.h"
#include "Groups.h"
#include "Quendle/core/Actions.h"

using namespace Corvane;

namespace {

// A child running the memory helper from `program` with `args`; its ready bytes come through a pipe.
struct Holder {
    pid_t pid = -1;
    int ready = -1;
    Holder(const std::string& program, const std::vector<std::string>& args) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 1);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        ready = fds[0];
    }
    ~Holder() {
        if (ready >= 0) ::close(ready);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // Waits for its next ready byte.
    bool isReady() const {
        char c = 0;
        return ready >= 0 && ::read(ready, &c, 1) == 1;
    }
    // How it ended, killing it first if it still runs (the signal's number).
    int endedBy() {
        ::kill(pid, SIGKILL);
        int status = 0;
        const bool reaped = ::waitpid(pid, &status, 0) == pid;
        pid = -1;
        return reaped && WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }
};

}  // namespace

TEST(ExecutedProgram, LeavesTheTestBrowsersAndIsNotClosed) {
    // Two test browsers of 200 MB each; one of them then executes ImportantWork, which holds 400 MB.
    TempTree tree;
    const std::string browser = tree.path("cache/ms-playwright/chromium-1/chrome-linux/chrome");
    const std::string work = tree.path("bin/ImportantWork");
    for (const auto& path : {browser, work}) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::copy_file(QUENDLE_MEMORY_HELPER, path);
    }
    Holder stays(browser, {"own", "200"});
    Holder changes(browser, {"exec", "200", work, "own", "400"});
    ASSERT_TRUE(stays.isReady());
    ASSERT_TRUE(changes.isReady());

    Sampler sampler;
    const Snapshot before = sampler.sample({}, ::getpid());
    const AppGroup* browsers = groupOf(before, changes.pid);
    ASSERT_TRUE(browsers);
    EXPECT_EQ(browsers->key, "automation");
    EXPECT_EQ(groupOf(before, stays.pid), browsers);
    std::optional<Action> offered;
    for (const auto& f : Rules::assess(before).findings)
        if (f.id == "automation") offered = f.action;
    ASSERT_TRUE(offered) << "400 MB of test browsers are worth closing";

    ASSERT_EQ(::kill(changes.pid, SIGUSR1), 0);
    ASSERT_TRUE(changes.isReady());
    const Snapshot after = sampler.sample({}, ::getpid());
    const AppGroup* own = groupOf(after, changes.pid);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->key, "exe:ImportantWork");
    ASSERT_TRUE(groupOf(after, stays.pid));
    EXPECT_EQ(groupOf(after, stays.pid)->key, "automation");

    // The fix offered before, confirmed now, for this test's own processes only (other test
    // browsers of this machine are not this test's to close).
    Action mine = *offered;
    mine.pids.clear();
    mine.starts.clear();
    mine.programs.clear();
    for (std::size_t i = 0; i < offered->pids.size(); ++i) {
        if (offered->pids[i] != stays.pid && offered->pids[i] != changes.pid) continue;
        mine.pids.push_back(offered->pids[i]);
        mine.starts.push_back(offered->starts.at(i));
        mine.programs.push_back(offered->programs.at(i));
    }
    ASSERT_EQ(mine.pids.size(), 2u);
    const auto outcome = Quendle::Actions::perform(mine);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.message,
              "Closed 1 of the 2 test browsers. 1 of them runs another program now and was left alone.");
    EXPECT_EQ(stays.endedBy(), SIGTERM);
    EXPECT_EQ(changes.endedBy(), SIGKILL) << "ImportantWork ran on until this test ended it";
}
