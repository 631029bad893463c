// The built executable's "--dump": what decides that it runs, that it measures this machine, and
// that it never starts the app (no display, no GUI library, no history file).
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
    std::string out;
    int status = -1;
};

// Runs the built quendle with `args` in an environment without a display, where any attempt to
// start the GUI fails, and with its data folder at `dataHome`.
Outcome runQuendle(const std::vector<std::string>& args, const std::string& dataHome) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        for (const char* drop : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XDG_DATA_HOME="})
            if (entry.rfind(drop, 0) == 0) goto skip;
        env.push_back(entry);
    skip:;
    }
    env.push_back("QT_QPA_PLATFORM=no-such-platform");
    env.push_back("XDG_DATA_HOME=" + dataHome);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int pipeFd[2];
    if (pipe(pipeFd)) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFd[1]);
    std::string binary = QUENDLE_BINARY;
    std::vector<std::string> copies = args;
    std::vector<char*> argv{binary.data()};
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFd[1]);
    Outcome o;
    if (spawned != 0) {
        close(pipeFd[0]);
        return o;
    }
    char buf[4096];
    for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;) o.out.append(buf, static_cast<std::size_t>(n));
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

class DumpBinary : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quendle-dump-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(DumpBinary, RunsAloneBeforeTheAppAndMeasuresThisMachine) {
    // With "--demo" and a picture mode beside it: only the dump runs, on this machine's figures.
    const auto folder = dir / "pictures";
    const Outcome o = runQuendle({"--snapshot", folder.string(), "--demo", "--dump"}, (dir / "data").string());
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(o.out.rfind("Measurements from this Mac:\n", 0), 0u) << o.out;
    for (const char* part : {"\n\nGroups:\n", "\nSimulators booted: ", "\n\nRules: [", "\n\nModel: ", "\n[rules, "})
        EXPECT_NE(o.out.find(part), std::string::npos) << part << "\n" << o.out;
    EXPECT_NE(o.out.find(" on " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores."), std::string::npos)
        << o.out;
    EXPECT_EQ(o.out.find("Google Chrome"), std::string::npos) << "the demo measurement was used:\n" << o.out;
    EXPECT_EQ(o.out.back(), '\n');

    EXPECT_FALSE(std::filesystem::exists(folder));        // the snapshot mode never ran
    EXPECT_FALSE(std::filesystem::exists(dir / "data"));  // no history file, not even its folder
}

TEST_F(DumpBinary, AgentCommandWordWins) {
    const Outcome o = runQuendle({"status", "--dump"}, (dir / "data").string());
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.find("Groups:"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("Rules: ["), std::string::npos) << o.out;
    EXPECT_FALSE(o.out.empty());
}

}  // namespace
