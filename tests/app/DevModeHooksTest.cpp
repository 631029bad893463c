// The developer modes' hooks against the one table of developer flags: a flag of the table that
// no hook serves, or a hook for a flag the table does not hold, stops a developer start with the
// flag's name instead of the mode never running.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Quendle/app/DevModeHooks.h"
#include "Quendle/core/Flags.h"

extern "C" int quendleAppMain(int argc, char** argv);

namespace {

using Quendle::DevModeHooks::Hooks;
using Quendle::DevModeHooks::Request;

// A hook for every flag of the table but `left`; each ends the process should it ever start.
void provideAllBut(Hooks& hooks, std::string_view left) {
    for (const auto& mode : Quendle::DevFlags::modes)
        if (mode.flag != left)
            hooks.provide(std::string(mode.flag), [](Quendle::Monitor&, const Request&) { std::_Exit(0); });
}

TEST(DevModeHooks, EachFlagWithoutItsHookIsNamed) {
    for (const auto& mode : Quendle::DevFlags::modes) {
        Hooks hooks;
        provideAllBut(hooks, mode.flag);
        EXPECT_EQ(hooks.problem(), "quendle: " + std::string(mode.flag) + " is not available in this build");
    }
    Hooks complete;
    provideAllBut(complete, "");
    EXPECT_EQ(complete.problem(), std::nullopt);
    // A mode the developer library serves under a flag the table does not hold would never start.
    complete.provide("--new-shot", [](Quendle::Monitor&, const Request&) {});
    EXPECT_EQ(complete.problem(), "quendle: the developer modes serve --new-shot, which is not a developer flag");
}

// The app's start with a developer flag, its library lacking the glass shot's hook: the status
// it ends with.
int startWithoutTheGlassShot() {
    provideAllBut(Hooks::shared(), "--glass-shot");
    std::vector<std::string> arguments = {"quendle", "--demo", "--menubar-shots", "/nonexistent"};
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int status = quendleAppMain(static_cast<int>(arguments.size()), argv.data());
    std::fflush(stderr);
    return status;
}

// The start-up itself ends with status 1 and names the flag, before any mode (each of which would
// end the process with 0) starts.
TEST(DevModeHooks, ADeveloperStartWithAMissingHookEndsNamingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(startWithoutTheGlassShot()), testing::ExitedWithCode(1),
                "quendle: --glass-shot is not available in this build\n");
}

}  // namespace
