// As root beside a second local user: the person's groups hold only the person's own processes.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "../platform/ProcFiles.h"
#include "../platform/TempTree.h"
#include "Corvane/Rules.h"
#include "Corvane/Sampler.h"
#include "Groups.h"

using namespace Corvane;

namespace {

constexpr const char* kOtherUser = "quendle-other";

// A local user other than root, made for the test when there is none of that name yet, and
// removed again after it.
struct OtherUser {
    uid_t uid = 0;
    gid_t gid = 0;
    bool made = false;
    OtherUser() {
        if (!::getpwnam(kOtherUser)) {
            const std::string add = std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") +
                                    kOtherUser + " >/dev/null 2>&1";
            made = std::system(add.c_str()) == 0;
        }
        if (const passwd* entry = ::getpwnam(kOtherUser)) {
            uid = entry->pw_uid;
            gid = entry->pw_gid;
        }
    }
    ~OtherUser() {
        if (made) (void)std::system((std::string("userdel ") + kOtherUser + " >/dev/null 2>&1").c_str());
    }
};

// Runs the memory helper from `program` holding `megabytes`, as `uid` when it is not 0; waits
// until it is ready.
pid_t holdAs(const std::string& program, uid_t uid, gid_t gid, int megabytes) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(ready[1], 1);
        if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
        const std::string size = std::to_string(megabytes);
        ::execl(program.c_str(), program.c_str(), "own", size.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    char c = 0;
    const bool said = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    return said ? pid : -1;
}

// What a process holds as the sampler counts it (RssAnon + RssShmem + VmSwap), in bytes; 0 once
// it is gone.
std::uint64_t footprint(pid_t pid) {
    std::istringstream status(TestProc::text("/proc/" + std::to_string(pid) + "/status"));
    std::uint64_t bytes = 0;
    for (std::string line; std::getline(status, line);) {
        std::istringstream fields(line);
        std::string key;
        std::uint64_t kB = 0;
        if (fields >> key >> kB && (key == "RssAnon:" || key == "RssShmem:" || key == "VmSwap:")) bytes += kB << 10;
    }
    return bytes;
}

}  // namespace

TEST(OtherUser, AnotherUsersTestBrowserIsTheSystemsForRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run a process as a second local user";
    OtherUser other;
    if (other.uid == 0) GTEST_SKIP() << "no second local user could be made (useradd)";

    // A test browser's program where both users may run it.
    TempTree tree;
    const std::string folder = tree.path("cache/ms-playwright/chromium-1/chrome-linux");
    std::filesystem::create_directories(folder);
    const std::string program = folder + "/chrome";
    std::filesystem::copy_file(QUENDLE_MEMORY_HELPER, program);
    for (auto p = std::filesystem::path(program); p.string().size() >= tree.root().size(); p = p.parent_path())
        std::filesystem::permissions(p, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                            std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                            std::filesystem::perms::others_exec);

    const pid_t own = holdAs(program, 0, 0, 320);
    const pid_t others = holdAs(program, other.uid, other.gid, 320);
    struct Reap {
        pid_t a, b;
        ~Reap() {
            for (pid_t pid : {a, b})
                if (pid > 0) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, nullptr, 0);
                }
        }
    } reap{own, others};
    ASSERT_GT(own, 0);
    ASSERT_GT(others, 0);

    Sampler sampler;  // the person is root
    const Snapshot s = sampler.sample({}, ::getpid());
    const AppGroup* browsers = groupOf(s, own);
    ASSERT_NE(browsers, nullptr);
    EXPECT_EQ(browsers->kind, GroupKind::automation);
    EXPECT_EQ(std::count(browsers->pids.begin(), browsers->pids.end(), others), 0);
    const AppGroup* system = groupOf(s, others);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->kind, GroupKind::system) << system->key;

    // The fix counts and stops only the person's own.
    const auto assessment = Rules::assess(s);
    const Finding* close = nullptr;
    for (const auto& f : assessment.findings)
        if (f.id == "automation") close = &f;
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->action);
    EXPECT_EQ(std::count(close->action->pids.begin(), close->action->pids.end(), others), 0);
    EXPECT_EQ(close->priority, static_cast<double>(browsers->memory));
    // The group's memory is what its members hold, the other user's 320 MB not among it. The
    // person may run test browsers of their own beside this test's: they are members too.
    std::uint64_t members = 0;
    for (PID pid : browsers->pids) members += footprint(pid);
    EXPECT_LT(browsers->memory, members + (160ull << 20)) << "the other user's 320 MB are not counted";
}
