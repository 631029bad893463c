// As root beside other local users: the person's groups hold only the person's own processes, a
// model server's excepted.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "../platform/ProcFiles.h"
#include "../platform/TempTree.h"
#include "Corvane/Rules.h"
#include "Corvane/Sampler.h"
#include "Groups.h"
#include "tests/support/Process.h"

using namespace Corvane;

namespace {

// A local user other than root, made for the test when there is none of that name yet, and
// removed again after it. CTest runs these tests side by side in separate processes: a lock on the
// name held for the user's life keeps one test from removing a user that another one still runs as.
struct OtherUser {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    bool made = false;
    int lock = -1;
    explicit OtherUser(std::string userName = "quendle-other") : name(std::move(userName)) {
        const std::string lockPath = "/tmp/" + name + ".test-lock";
        lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock >= 0) (void)::flock(lock, LOCK_EX);
        if (!::getpwnam(name.c_str())) {
            const std::string add =
                "useradd --system --no-create-home --shell /usr/sbin/nologin " + name + " >/dev/null 2>&1";
            made = std::system(add.c_str()) == 0;
        }
        if (const passwd* entry = ::getpwnam(name.c_str())) {
            uid = entry->pw_uid;
            gid = entry->pw_gid;
        }
    }
    ~OtherUser() {
        if (made) (void)std::system(("userdel " + name + " >/dev/null 2>&1").c_str());
        if (lock >= 0) ::close(lock);
    }
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;
};

// Lets every user read `path` and enter or run it.
void openToAll(const std::string& path) {
    std::filesystem::permissions(
        path,
        std::filesystem::perms::owner_all | std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
        std::filesystem::perm_options::add);
}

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

// A stand-in Ollama where every user may run it: the server (the memory helper under the name
// ollama) and, in `bin`, its command-line tool, which lists a model of 2.1 GB.
struct StandInOllama {
    TempTree tree;
    const std::string server = tree.path("srv/ollama");
    const std::string bin = tree.path("bin");
    StandInOllama() {
        std::filesystem::create_directories(tree.path("srv"));
        std::filesystem::copy_file(QUENDLE_MEMORY_HELPER, server);
        tree.write("bin/ollama",
                   "#!/bin/sh\ncase \"$1\" in\n  ps) printf 'NAME ID SIZE PROCESSOR UNTIL\\nllama3:8b 365c0bd3c000 2.1 "
                   "GB 100%% CPU 4 minutes from now\\n' ;;\n  stop) ;;\n  *) exit 1 ;;\nesac\n");
        for (const std::string& path : {tree.root(), tree.path("srv"), server, bin, bin + "/ollama"}) openToAll(path);
    }
};

bool processNamespaces() {
    return TestSupport::run("/usr/bin/unshare", {"--pid", "--fork", "--mount-proc", "true"}).status == 0;
}

// `quendle why` run by `quendle` as `person` (root when 0) among its own processes only (a process
// namespace of its own), beside the stand-in server run as `owner` holding 2.2 GB, with the
// stand-in tool installed where the system's tools are (this namespace's /usr/local/bin).
TestSupport::Outcome whyBesideServer(const StandInOllama& ollama, const OtherUser& owner, uid_t person, gid_t group,
                                     const std::string& quendle) {
    const char* script =
        "mount --bind \"$1\" /usr/local/bin && mkfifo \"$2\" || exit 3\n"
        "setpriv --reuid=\"$4\" --regid=\"$5\" --clear-groups \"$3\" own 2200 >\"$2\" &\n"
        "head -c 1 \"$2\" >/dev/null && setpriv --reuid=\"$6\" --regid=\"$7\" --clear-groups \"$8\" why\n";
    return TestSupport::run("/usr/bin/unshare",
                            {"--pid", "--fork", "--mount-proc", "/bin/sh", "-c", script, "sh", ollama.bin,
                             ollama.tree.path("ready"), ollama.server, std::to_string(owner.uid),
                             std::to_string(owner.gid), std::to_string(person), std::to_string(group), quendle},
                            TestSupport::Run{}.within(120));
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

    // What every process holds before the sample: a member that ends during or after it (another
    // test's browser closed by its fix) still counts with what it held.
    std::map<pid_t, std::uint64_t> heldBefore;
    for (const auto& p : TestProc::processes()) heldBefore[p.pid] = footprint(p.pid);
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
    // person may run test browsers of their own beside this test's: they are members too, and
    // each counts with the most it held before or after the sample.
    std::uint64_t members = 0;
    for (PID pid : browsers->pids) members += std::max(heldBefore[pid], footprint(pid));
    EXPECT_LT(browsers->memory, members + (160ull << 20)) << "the other user's 320 MB are not counted";
}

// A model server run as its own user, as a system service runs it: its memory is the model's, and
// the fix that unloads the model, which signals nothing, is offered with the system's own tool.
TEST(OtherUser, AModelServerOfItsOwnUserCanBeUnloaded) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run a process as a second local user";
    OtherUser other;
    if (other.uid == 0) GTEST_SKIP() << "no second local user could be made (useradd)";
    StandInOllama ollama;

    // The person's sampler puts it in the model group; its own program is not the tool.
    {
        const pid_t pid = holdAs(ollama.server, other.uid, other.gid, 2200);
        struct Reap {
            pid_t pid;
            ~Reap() {
                if (pid <= 0) return;
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        } reap{pid};
        ASSERT_GT(pid, 0);
        Sampler sampler;
        const Snapshot s = sampler.sample({}, ::getpid());
        const AppGroup* model = groupOf(s, pid);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->key, "llm:ollama");
        EXPECT_NE(model->toolPath, ollama.server) << "another user's program is never run as the person";
    }

    if (!processNamespaces()) GTEST_SKIP() << "no process namespace could be made (unshare)";
    const auto why = whyBesideServer(ollama, other, 0, 0, QUENDLE_BINARY);
    EXPECT_EQ(why.status, 0) << why.err;
    EXPECT_NE(why.out.find("Unload the Ollama model (frees 2."), std::string::npos) << why.out;
}

// The same for a person who is not root, who may not read the server's program: its kernel name
// tells it is a model server.
TEST(OtherUser, AModelServerOfItsOwnUserCanBeUnloadedByAPersonWhoIsNotRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run processes as two local users";
    OtherUser other, person("quendle-person");
    if (other.uid == 0 || person.uid == 0) GTEST_SKIP() << "no two local users could be made (useradd)";
    if (!processNamespaces()) GTEST_SKIP() << "no process namespace could be made (unshare)";
    StandInOllama ollama;

    // The program with its libraries where the person may run it: the build may be in a folder
    // only its owner may enter.
    const std::string folder = ollama.tree.path("quendle");
    std::filesystem::create_directories(folder);
    openToAll(folder);
    const auto built = std::filesystem::path(QUENDLE_BINARY);
    for (const auto& entry : std::filesystem::directory_iterator(built.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (entry.path() != built && !(name.starts_with("lib") && name.ends_with(".so"))) continue;
        std::filesystem::copy_file(entry.path(), folder + "/" + name);
        openToAll(folder + "/" + name);
    }

    const auto why = whyBesideServer(ollama, other, person.uid, person.gid, folder + "/" + built.filename().string());
    EXPECT_EQ(why.status, 0) << why.err;
    EXPECT_NE(why.out.find("Unload the Ollama model (frees 2."), std::string::npos) << why.out;
}
