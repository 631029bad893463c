#include <gtest/gtest.h>

#include "Quendle/Demo.h"
#include "RulesFixture.h"

using namespace Corvane;

TEST(DemoVerdict, FullAssessmentAndDiagnosis) {
    const Snapshot& s = Quendle::Demo::snapshot();
    const Assessment a = Rules::assess(s);
    // Under 2 % free, over 15 % compressed and system time above 30 %: thrashing.
    EXPECT_TRUE(a.memoryStrained);
    EXPECT_TRUE(a.memorySevere);
    EXPECT_TRUE(a.cpuBusy);
    EXPECT_EQ(a.health, Health::struggling);

    const double total = 17'179'869'184.0;
    const std::vector<Finding> expected{
        {"app:/Applications/Google Chrome.app", "Quit Google Chrome",
         "Closing tabs you don't need frees most of this. Quitting asks it to close normally. It is also using 18% of "
         "the CPU.",
         "6.3 GB", "frees", Action::quitApp(99999, "Google Chrome"),
         "Google Chrome uses 6.3 GB of memory and 18% of the CPU.", 6'757'023'744.0},
        {"app:/Applications/Slack.app", "Quit Slack", "Quitting asks it to close normally, so it can save first.",
         "1.9 GB", "frees", Action::quitApp(99999, "Slack"), "Slack uses 1.9 GB of memory.", 2'017'460'224.0},
        {"cpu:sys:photos", "Photos is analyzing your library",
         "It looks for faces, objects and text in your photos, mostly while you are away. It finishes on its own.",
         "34%", "CPU", std::nullopt, "Photos analysis uses 34% of the CPU.", 0.34 * total * 0.25},
        {"cpu:sys:spotlight", "Spotlight is indexing",
         "It is cataloguing your files so search works. It calms down once it catches up, usually within the hour.",
         "21%", "CPU", std::nullopt, "Spotlight uses 21% of the CPU.", 0.21 * total * 0.25},
    };
    EXPECT_EQ(a.findings, expected);
    const Finding restart{"restart", "Restart your Mac",
                          "It has been on for 12 days and has 4.3 GB in swap. A restart clears it.", "4.3 GB", "swap",
                          std::nullopt, "The Mac has been on for 12 days and has 4.3 GB in swap.", 0};
    EXPECT_EQ(a.restart, restart);

    const Diagnosis d = Rules::diagnose(s);
    EXPECT_EQ(d, (Diagnosis{Health::struggling, "Out of memory. Google Chrome and Slack are the cause.",
                            {expected[0], expected[1], expected[2]}, restart, Diagnosis::Source::rules}));
}

TEST(DemoVerdict, SnapshotIsBuiltOnce) {
    const Snapshot& first = Quendle::Demo::snapshot();
    EXPECT_EQ(&first, &Quendle::Demo::snapshot());
    EXPECT_EQ(first.groups.size(), 8u);
    EXPECT_EQ(first.swap.used / RulesFixture::MiB, 4396u);
}
