// The built executable's "--dump": what decides that it runs, that it measures this machine, and
// that it never starts the app (no display, no GUI library, no history file).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Process.h"

namespace {

using TestSupport::Outcome;

// Runs the built quendle with `args` in an environment without a display, where any attempt to
// start the GUI fails, and with its data folder at `dataHome`.
Outcome runQuendle(const std::vector<std::string>& args, const std::string& dataHome) {
    return TestSupport::runQuendle(args, TestSupport::Run().withEnv({{"DISPLAY", ""},
                                                                     {"WAYLAND_DISPLAY", ""},
                                                                     {"QT_QPA_PLATFORM", "no-such-platform"},
                                                                     {"XDG_DATA_HOME", dataHome}}));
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
