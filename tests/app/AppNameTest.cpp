/*
 * Checks resolve against a table of argument lists and optional bundle names, then checks the
 * bundle name this test program itself reports. The word after the first exact "--name" is
 * expected unchanged, even when it is empty or looks like another option.
 */
#include <gtest/gtest.h>

#include "Quendle/app/AppName.h"

using Quendle::AppName::resolve;

TEST(AppName, TheArgumentAfterTheFirstNameElseTheBundleElseAQuestionMark) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> bundle;
        std::string expected;
    };
    const Case cases[] = {
        {{"/usr/bin/quendle", "--name", "Work Mac"}, "Quendle", "Work Mac"},
        {{"/usr/bin/quendle", "--demo", "--name", " spaced  "}, "Quendle", " spaced  "},
        {{"/usr/bin/quendle", "--name", "--demo"}, "Quendle", "--demo"},
        {{"/usr/bin/quendle", "--name", ""}, "Quendle", ""},
        {{"/usr/bin/quendle", "--name", "First", "--name", "Second"}, "Quendle", "First"},
        {{"--name", "FromArgumentZero"}, "Quendle", "FromArgumentZero"},
        // A last "--name" ends the search: a later one is never looked at.
        {{"/usr/bin/quendle", "--name"}, "Quendle", "Quendle"},
        {{"/usr/bin/quendle", "--Name", "X", "-name", "Y"}, "Quendle", "Quendle"},
        {{"/usr/bin/quendle"}, "Quendle", "Quendle"},
        {{"/usr/bin/quendle"}, std::nullopt, "Quendle?"},
        {{"/usr/bin/quendle", "--name"}, std::nullopt, "Quendle?"},
        {{}, std::nullopt, "Quendle?"},
    };
    for (const Case& c : cases) {
        std::string shown;
        // Brackets keep empty and padded arguments visible in a failure: {"--name", ""} prints as
        // [--name][].
        for (const auto& a : c.arguments) shown += "[" + a + "]";
        EXPECT_EQ(resolve(c.arguments, c.bundle), c.expected) << shown;
    }
    // The table passes its bundle names in by hand, so the real lookup needs its own check.
    EXPECT_EQ(Quendle::AppName::bundleDisplayName(), "Quendle");
}
