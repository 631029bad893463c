// A desktop app on this machine: a program installed in a scratch folder with its desktop entry
// in a scratch XDG data home, run as three busy processes, seen by the real quendle executable
// and quit by the fix; a copy of the same program elsewhere is left alone.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "../platform/ReusedPID.h"
#include "../platform/TempTree.h"
#include "Corvane/platform/Platform.h"
#include "Quendle/core/Actions.h"

extern char** environ;

namespace {

// Starts `path` with arguments and waits for its ready byte.
pid_t start(const std::string& path, const std::vector<std::string>& args) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char ready = 0;
    EXPECT_EQ(::read(fds[0], &ready, 1), 1) << path << " did not start";
    ::close(fds[0]);
    return pid;
}

std::string output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// A process that has neither exited nor been reaped.
bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    auto close = text.rfind(") ");
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Waits for a condition that should come true soon, up to a generous limit.
template <class Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Sets environment variables for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::vector<std::pair<std::string, std::string>> values) {
        for (auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

TEST(LiveApp, DISABLED_SeenByQuendleNamedAsTheCulpritAndQuit) {
    TempTree scratch;
    const std::string program = scratch.path("opt/busybee/busybee"), stray = scratch.path("elsewhere/busybee");
    for (const auto& path : {program, stray}) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::copy_file(QUENDLE_BUSY_HELPER, path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    const std::string entry = scratch.path("data/applications/busybee.desktop");
    scratch.write("data/applications/busybee.desktop",
                  "[Desktop Entry]\nType=Application\nName=Busy Bee\nIcon=busybee\nExec=\"" + program + "\" %U\n");
    ScopedEnvironment environment({{"XDG_DATA_HOME", scratch.path("data")}, {"XDG_DATA_DIRS", scratch.path("none")}});

    // The app: a main process with two helpers, all busy enough to stand out on this machine.
    const std::string threads = std::to_string(std::max(2L, ::sysconf(_SC_NPROCESSORS_ONLN) / 2 + 1));
    const pid_t main = start(program, {threads, "2"});
    const pid_t other = start(stray, {"0", "0"});
    std::vector<pid_t> helpers;
    for (const auto& p : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(p.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        auto close = line.rfind(") ");
        if (close != std::string::npos && std::stoi(line.substr(close + 4)) == main)
            helpers.push_back(std::stoi(p.path().filename().string()));
    }
    ASSERT_EQ(helpers.size(), 2u);

    // `quendle top`: one group with the entry's name and all three processes.
    const std::string quendle = std::string("'") + QUENDLE_BINARY + "'";
    auto top = nlohmann::json::parse(output(quendle + " top --cpu"), nullptr, false);
    ASSERT_TRUE(top.is_array());
    const nlohmann::json* row = nullptr;
    for (const auto& r : top)
        if (r.value("name", "") == "Busy Bee") row = &r;
    ASSERT_TRUE(row) << top.dump(2);
    EXPECT_EQ((*row)["processes"], 3);

    // `quendle why` names it, and the fix for it is to quit it: the app's main process is known.
    const std::string why = output(quendle + " why");
    EXPECT_NE(why.find("Busy Bee"), std::string::npos) << why;
    EXPECT_NE(why.find("Quit Busy Bee"), std::string::npos) << why;

    // One running app with its main process; helpers and the stray copy are no app of their own.
    std::vector<Corvane::Platform::RunningApplication> apps;
    for (const auto& a : Corvane::Platform::runningApplications())
        if (a.bundleIdentifier == "busybee" || a.pid == other || a.pid == helpers[0] || a.pid == helpers[1])
            apps.push_back(a);
    ASSERT_EQ(apps.size(), 1u);
    const auto app = apps.front();
    EXPECT_EQ(app.bundlePath, entry);
    EXPECT_EQ(app.name, "Busy Bee");
    EXPECT_EQ(app.pid, main);

    // A listing whose process has another start time is not signalled.
    auto stale = app;
    stale.start += 1;
    EXPECT_FALSE(Corvane::Platform::terminateApplication(stale));
    EXPECT_TRUE(Corvane::Platform::isTerminated(stale));
    EXPECT_FALSE(Corvane::Platform::isTerminated(app));
    EXPECT_TRUE(alive(main));
    // Nor one whose process runs another program than the one listed.
    auto moved = app;
    moved.program = stray;
    EXPECT_FALSE(Corvane::Platform::terminateApplication(moved));
    EXPECT_TRUE(alive(main));

    // The fix for the stray copy finds no app with its process id and signals nothing.
    using Quendle::Actions::perform;
    EXPECT_EQ(perform(Corvane::Action::quitApp(other, "busybee")),
              (Quendle::Actions::Result{true, "busybee already quit."}));
    EXPECT_TRUE(alive(other));

    // The fix for the app: it ends with its helpers (the app counts as gone before it is reaped).
    EXPECT_EQ(perform(Corvane::Action::quitApp(main, "Busy Bee", entry, app.start)),
              (Quendle::Actions::Result{true, "Busy Bee quit."}));
    EXPECT_TRUE(Corvane::Platform::isTerminated(app));
    int status = 0;
    ASSERT_EQ(::waitpid(main, &status, 0), main);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    for (pid_t helper : helpers) EXPECT_TRUE(eventually([&] { return !alive(helper); })) << helper;
    EXPECT_FALSE(Corvane::Platform::terminateApplication(app)) << "a quit app cannot be asked again";

    // The same program outside the install folder still runs.
    EXPECT_TRUE(alive(other));
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
}

// AppA ends while its quit question is open and AppB starts with AppA's old main process id: the
// fix made for AppA leaves AppB running and says AppA already quit.
TEST(LiveApp, DISABLED_AnotherAppAtTheQuitAppsIdIsLeftAlone) {
    if (auto why = ReusedPID::unavailable(); !why.empty()) GTEST_SKIP() << why;
    TempTree scratch;
    for (const char* name : {"appa", "appb"}) {
        const std::string program = scratch.path(std::string("opt/") + name + "/" + name);
        std::filesystem::create_directories(std::filesystem::path(program).parent_path());
        std::filesystem::copy_file(QUENDLE_BUSY_HELPER, program);
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        scratch.write(std::string("data/applications/") + name + ".desktop",
                      std::string("[Desktop Entry]\nType=Application\nName=") + (name[3] == 'a' ? "AppA" : "AppB") +
                          "\nExec=\"" + program + "\"\n");
    }
    ScopedEnvironment environment({{"XDG_DATA_HOME", scratch.path("data")}, {"XDG_DATA_DIRS", scratch.path("none")}});
    auto listed = [](const std::string& id) -> std::optional<Corvane::Platform::RunningApplication> {
        for (const auto& a : Corvane::Platform::runningApplications())
            if (a.bundleIdentifier == id) return a;
        return std::nullopt;
    };

    auto end = [](pid_t p) {
        ::kill(p, SIGKILL);
        ::waitpid(p, nullptr, 0);
    };
    pid_t a = 0;
    Corvane::Action fix;
    bool placed = false;
    // Another process of the machine may take the freed id first; then again with a new AppA.
    for (int attempt = 0; attempt < 5 && !placed; ++attempt) {
        a = start(scratch.path("opt/appa/appa"), {"0", "0"});
        auto appA = listed("appa");
        ASSERT_TRUE(appA);
        ASSERT_EQ(appA->pid, a);
        fix = Corvane::Action::quitApp(a, "AppA", appA->bundlePath, appA->start);
        end(a);
        placed = ReusedPID::launchAt(
            a,
            [&] {
                return start(scratch.path("opt/appb/appb"), {"0", "0"});
            },
            end);
    }
    ASSERT_TRUE(placed) << "no process could be started at a freed id";
    auto appB = listed("appb");
    ASSERT_TRUE(appB);
    ASSERT_EQ(appB->pid, a);

    EXPECT_EQ(Quendle::Actions::perform(fix), (Quendle::Actions::Result{true, "AppA already quit."}));
    EXPECT_TRUE(alive(a));
    // The fix made for AppB itself does reach it.
    EXPECT_EQ(Quendle::Actions::perform(Corvane::Action::quitApp(a, "AppB", appB->bundlePath, appB->start)),
              (Quendle::Actions::Result{true, "AppB quit."}));
    int status = 0;
    ASSERT_EQ(::waitpid(a, &status, 0), a);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}
