/*
 * Pins what the rules conclude from the demo snapshot, and the shape of the demo history. The
 * first test checks the assessment before the diagnosis and reuses the same expected findings, the
 * first three of which become the recommendations. The other tests check that the demo data is
 * built once and that the history points are evenly spaced and within bounds.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Quendle/core/Demo.h"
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

    // 16 GiB in bytes. A CPU finding ranks by its share times a quarter of this, so it can be
    // compared with memory findings: Photos gets 0.34 * 17'179'869'184 * 0.25, about 1.46 billion,
    // and lands below Slack's 2.02 billion.
    const double total = 17'179'869'184.0;
    const std::vector<Finding> expected{
        {"app:/Applications/Google Chrome.app", "Quit Google Chrome",
         "Closing tabs you don't need frees most of this. Quitting asks it to close normally. It is also using 18% of "
         "the CPU.",
         "6.3 GB", "frees", Action::quitApp(99999, "Google Chrome", "/Applications/Google Chrome.app"),
         "Google Chrome uses 6.3 GB of memory and 18% of the CPU.", 6'757'023'744.0},
        {"app:/Applications/Slack.app", "Quit Slack", "Quitting asks it to close normally, so it can save first.",
         "1.9 GB", "frees", Action::quitApp(99999, "Slack", "/Applications/Slack.app"), "Slack uses 1.9 GB of memory.",
         2'017'460'224.0},
        {"cpu:sys:photos", "Photos is analyzing your library",
         "It looks for faces, objects and text in your photos, mostly while you are away. It finishes on its own.",
         "34%", "CPU", std::nullopt, "Photos analysis uses 34% of the CPU.", 0.34 * total * 0.25},
        {"cpu:sys:spotlight", "Spotlight is indexing",
         "It is cataloguing your files so search works. It calms down once it catches up, usually within the hour.",
         "21%", "CPU", std::nullopt, "Spotlight uses 21% of the CPU.", 0.21 * total * 0.25},
    };
    EXPECT_EQ(a.findings, expected);
    const Finding restart{"restart",
                          "Restart your Mac",
                          "It has been on for 12 days and has 4.3 GB in swap. A restart clears it.",
                          "4.3 GB",
                          "swap",
                          std::nullopt,
                          "The Mac has been on for 12 days and has 4.3 GB in swap.",
                          0};
    EXPECT_EQ(a.restart, restart);

    const Diagnosis d = Rules::diagnose(s);
    // Spotlight, the fourth finding, is left out; the restart is kept apart from the limit of
    // three.
    EXPECT_EQ(d, (Diagnosis{Health::struggling,
                            "Out of memory. Google Chrome and Slack are the cause.",
                            {expected[0], expected[1], expected[2]},
                            restart,
                            Diagnosis::Source::rules}));
}

TEST(DemoVerdict, SnapshotIsBuiltOnce) {
    const Snapshot& first = Quendle::Demo::snapshot();
    // Equal addresses show that both calls return the same object.
    EXPECT_EQ(&first, &Quendle::Demo::snapshot());
    EXPECT_EQ(first.groups.size(), 8u);
    // 4396 MiB is 4.29 GiB, shown as 4.3 GB in the texts.
    EXPECT_EQ(first.swap.used / RulesFixture::MiB, 4396u);
}

TEST(DemoHistory, ADayOfFiveMinutePoints) {
    const auto& points = Quendle::Demo::history().points();
    // A day has 288 steps of 300 s and both ends count, hence 289. ASSERT stops here on a
    // mismatch, since front and back need a point.
    ASSERT_EQ(points.size(), 289u);
    EXPECT_EQ(&Quendle::Demo::history(), &Quendle::Demo::history());
    EXPECT_NEAR(points.back().t - points.front().t, 86'400.0, 1e-3);
    for (std::size_t i = 1; i < points.size(); ++i) ASSERT_NEAR(points[i].t - points[i - 1].t, 300.0, 1e-3) << i;

    const HistoryPoint& first = points.front();
    EXPECT_DOUBLE_EQ(first.memory, 0.52);
    EXPECT_DOUBLE_EQ(first.cpu, 0.14);
    EXPECT_EQ(first.swap, 0.0);
    EXPECT_DOUBLE_EQ(first.down, 1'000'000.0);
    EXPECT_EQ(first.up, 100'000.0);
    // Temperature follows the CPU share: 48 + 40 * 0.14 gives 53.6.
    EXPECT_DOUBLE_EQ(*first.temp, 48 + 40 * 0.14);

    const HistoryPoint& last = points.back();
    EXPECT_NEAR(last.memory, 0.9256, 0.0001);
    EXPECT_DOUBLE_EQ(last.swap, 4'300'000'000.0);
    // 0.14 + 0.5 + 0.12 max(sin 11, 0) + 0.03 sin 37 stays under the 0.97 cap.
    EXPECT_DOUBLE_EQ(last.cpu, 0.64 + 0.03 * std::sin(37.0));
    // Bounds are checked on each point, as the two ends alone would miss a spike in between.
    for (const auto& p : points) {
        ASSERT_TRUE(p.temp);
        EXPECT_LE(p.memory, 0.98);
        EXPECT_GE(p.cpu, 0.04);
        EXPECT_LE(p.cpu, 0.97);
    }
}
