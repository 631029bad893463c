/*
 * Checks the findings that concern the whole machine: groups hogging the processor, a filling
 * disk, heat, and the advice to restart. Each test shapes a quiet snapshot, assesses it, and
 * compares either the ordered ids or complete findings, including wording, action and priority.
 * The order matters as much as the content, since findings are listed by descending priority and
 * ties keep snapshot order. Restart advice is the exception: it is returned in a field of its own
 * and not in that list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RulesFixture.h"

using namespace Corvane;
using namespace RulesFixture;

namespace {

// At 0.8 the processor is past the 0.75 limit. This lowers the share a group needs from 25 % to 15
// % and, while memory is fine, raises its weight from 0.25 to 2.
Snapshot busyProcessor() {
    Snapshot s = quiet();
    s.cpu.busy = 0.8;
    return s;
}

}  // namespace

TEST(ProcessorFindings, OnlyTheThreeBusiestAreConsidered) {
    Snapshot s = quiet();
    // The simulators and Docker groups give no processor finding of their own, yet at 60 % each
    // they still take two of the three places. Third gets the last one with 30 %, so Fourth is
    // left out even though 28 % is over the limit.
    s.groups = {app("Third", 100 * MiB, 0.30), group("simulators", "Simulators", GroupKind::simulators, 90 * MiB, 0.60),
                group("docker", "Docker", GroupKind::docker, 80 * MiB, 0.60), app("Fourth", 70 * MiB, 0.28)};
    EXPECT_EQ(ids(Rules::assess(s)), std::vector<std::string>{"cpu:/Applications/Third.app"});

    // Equal shares keep snapshot order, both in the pick and in the sorted list.
    s.groups = {app("W", 400 * MiB, 0.3), app("X", 300 * MiB, 0.3), app("Y", 200 * MiB, 0.3), app("Z", 100 * MiB, 0.3)};
    EXPECT_EQ(ids(Rules::assess(s)), (std::vector<std::string>{"cpu:/Applications/W.app", "cpu:/Applications/X.app",
                                                               "cpu:/Applications/Y.app"}));
}

TEST(ProcessorFindings, AShareThatIsNotANumberRanksAsZero) {
    Snapshot s = quiet();
    // Every ordered comparison with NaN is false, which would break a sort on the raw shares.
    // Placed first, the group shows that it drops behind the other three instead of holding on to
    // a place.
    s.groups = {app("Unread", GiB, std::nan("")), app("A", 400 * MiB, 0.5), app("B", 300 * MiB, 0.4),
                app("C", 200 * MiB, 0.3)};
    EXPECT_EQ(ids(Rules::assess(s)), (std::vector<std::string>{"cpu:/Applications/A.app", "cpu:/Applications/B.app",
                                                               "cpu:/Applications/C.app"}));
    s.cpu.busy = 0.9;
    EXPECT_EQ(Rules::headline(s, Rules::assess(s)), "Your CPU is 90% busy. A is doing the most work.");
    // Only the unreadable group is left, so the headline must fall back to background work and not
    // name it.
    s.groups.resize(1);
    EXPECT_EQ(Rules::headline(s, Rules::assess(s)), "Your CPU is 90% busy. Background work is keeping it busy.");
}

TEST(ProcessorFindings, SkipsOnlyGroupsWithAnAppFinding) {
    Snapshot s = quiet();
    s.groups = {agent("agent:claudecode", "Claude Code", 3 * GiB, 1, 0), app("Chrome", 5 * GiB, 0.5)};
    // The agent builder takes no processor share, so it is set afterwards. The agent keeps both
    // its findings, while Chrome, at 50 %, gets only the app one because that already offers to
    // quit it.
    s.groups[0].cpu = 0.4;
    EXPECT_EQ(ids(Rules::assess(s)),
              (std::vector<std::string>{"app:/Applications/Chrome.app", "agent:claudecode", "cpu:agent:claudecode"}));
}

TEST(ProcessorFindings, ThresholdsWeightsAndWording) {
    struct Case {
        const char* name;
        Snapshot base;
        AppGroup group;
        std::optional<Finding> expected;
    };
    // Expected priorities are share × total × weight. The total and both weights are powers of
    // two, so the products are exact and can be compared without a tolerance.
    const double total = 16.0 * GiB;
    const std::vector<Case> cases{
        {"20 % while the processor is not busy", quiet(), app("A", 0, 0.20), std::nullopt},
        {"just under 15 % while busy", busyProcessor(), app("A", 0, 0.149), std::nullopt},
        {"just under 25 % while not busy", quiet(), app("A", 0, 0.249), std::nullopt},
        {"25 % while not busy", quiet(), app("A", 0, 0.25),
         Finding{"cpu:/Applications/A.app", "Quit A",
                 "A is keeping the processor busy. Quitting asks it to close normally.", "25%", "CPU",
                 Action::quitApp(501, "A", "/Applications/A.app"), "A uses 25% of the CPU.", 0.25 * total * 0.25}},
        {"15 % while busy", busyProcessor(), app("A", 0, 0.15),
         Finding{"cpu:/Applications/A.app", "Quit A",
                 "A is keeping the processor busy. Quitting asks it to close normally.", "15%", "CPU",
                 Action::quitApp(501, "A", "/Applications/A.app"), "A uses 15% of the CPU.", 0.15 * total * 2.0}},
        {"20 % while busy, quittable", busyProcessor(), app("A", 0, 0.20, 3, 42),
         Finding{"cpu:/Applications/A.app", "Quit A",
                 "A is keeping the processor busy. Quitting asks it to close normally.", "20%", "CPU",
                 Action::quitApp(42, "A", "/Applications/A.app"), "A uses 20% of the CPU.", 0.20 * total * 2.0}},
        {"busy and strained weighs a quarter",
         [] {
             Snapshot s = busyProcessor();
             // Memory strain takes the higher weight away again: 0.5 × 16 GiB × 0.25 is 2 GiB, or
             // 2,147,483,648.
             s.pressure = MemoryPressure::warning;
             return s;
         }(),
         app("A", 0, 0.5),
         Finding{"cpu:/Applications/A.app", "Quit A",
                 "A is keeping the processor busy. Quitting asks it to close normally.", "50%", "CPU",
                 Action::quitApp(501, "A", "/Applications/A.app"), "A uses 50% of the CPU.", 2'147'483'648.0}},
        {"not quittable", quiet(), group("exe:ffmpeg", "ffmpeg", GroupKind::process, 0, 0.45),
         Finding{"cpu:exe:ffmpeg", "ffmpeg is busy",
                 "ffmpeg is keeping the processor busy. Stop it where you started it if you don't need it.", "45%",
                 "CPU", std::nullopt, "ffmpeg uses 45% of the CPU.", 0.45 * total * 0.25}},
        {"a known background activity", quiet(), group("sys:spotlight", "Spotlight", GroupKind::system, 0, 0.30),
         Finding{"cpu:sys:spotlight", "Spotlight is indexing",
                 "It is cataloguing your files so search works. It calms down once it catches up, usually within the "
                 "hour.",
                 "30%", "CPU", std::nullopt, "Spotlight uses 30% of the CPU.", 0.30 * total * 0.25}},
        {"the system itself", quiet(), group("macos", "macOS", GroupKind::system, 0, 0.30),
         Finding{"cpu:macos", "macOS background work",
                 "macOS is busy with its own tasks. They usually finish on their own.", "30%", "CPU", std::nullopt,
                 "macOS uses 30% of the CPU.", 0.30 * total * 0.25}},
        {"an unknown activity key", quiet(), group("sys:nothing", "Thing", GroupKind::system, 0, 0.30, 1, 77),
         Finding{"cpu:sys:nothing", "macOS background work",
                 "macOS is busy with its own tasks. They usually finish on their own.", "30%", "CPU",
                 Action::quitApp(77, "Thing"), "Thing uses 30% of the CPU.", 0.30 * total * 0.25}},
    };
    for (const auto& c : cases) {
        Snapshot s = c.base;
        s.groups = {c.group};
        // A missing finding comes back as nullopt, so rows that expect nothing use the same
        // comparison. The rows also show that a pid, not the kind of group, brings the quit
        // action: sys:nothing is a system group with pid 77 and still gets one.
        EXPECT_EQ(findingWithId(Rules::assess(s), "cpu:" + c.group.key), c.expected) << c.name;
    }

    // A 50 % group on a 16 GiB machine, processor busy, memory fine: weight 2.
    Snapshot s = busyProcessor();
    s.groups = {app("A", 0, 0.5)};
    EXPECT_EQ(Rules::assess(s).findings.at(0).priority, 17'179'869'184.0);
}

TEST(DiskAndHeat, FindingsAndOrder) {
    Snapshot s = quiet();
    // Shown rounded to 12 GB. The priority is a fixed 8 GiB, whatever space is left, until the
    // disk drops below 5 GB.
    s.diskFree = 12'400'000'000;
    EXPECT_EQ(Rules::assess(s).findings,
              std::vector<Finding>{(Finding{
                  "disk", "Free up disk space", "Only 12 GB is left. macOS needs room for swap and updates.", "12 GB",
                  "left", Action::openStorageSettings(), "The startup disk has 12 GB free.", 8.0 * GiB})});
    s.diskFree = 5'000'000'000;
    EXPECT_EQ(findingWithId(Rules::assess(s), "disk")->priority, 8.0 * GiB);
    // Exactly 15 GB is enough, so the disk finding goes away. The heat checks that follow rely on
    // this, because they compare the whole list.
    s.diskFree = 15'000'000'000;
    EXPECT_FALSE(findingWithId(Rules::assess(s), "disk"));

    s.thermal = Thermal::fair;
    EXPECT_TRUE(Rules::assess(s).findings.empty());
    s.thermal = Thermal::serious;
    // The heat priority is the largest finite double, so only infinity can rank above it.
    EXPECT_EQ(
        Rules::assess(s).findings,
        std::vector<Finding>{(Finding{"heat", "Let it cool down",
                                      "Your Mac is hot, so it is slowing itself down. Give the vents room and close "
                                      "heavy work.",
                                      "Hot", "heat", std::nullopt, "The Mac is running hot and is slowing itself down.",
                                      1.7976931348623157e308})});
    s.thermal = Thermal::critical;
    EXPECT_EQ(Rules::assess(s).findings.at(0).impact, "Critical");

    // A critically full disk outranks heat, which outranks any memory amount.
    s.diskFree = 4'999'999'999;
    s.groups = {app("Huge", UINT64_MAX)};
    const Assessment a = Rules::assess(s);
    EXPECT_EQ(ids(a), (std::vector<std::string>{"disk", "heat", "app:/Applications/Huge.app"}));
    EXPECT_EQ(a.findings[0].priority, std::numeric_limits<double>::infinity());
    EXPECT_EQ(a.findings[0].detail, "Only 5 GB is left. macOS needs room for swap and updates.");
}

TEST(RestartAdvice, WeekOfUptimeAndMuchSwap) {
    struct Case {
        const char* name;
        double uptime;
        Bytes total;
        Bytes swap;
        bool expected;
    };
    const double day = 86'400;
    // Swap has to reach both 4 GiB and a tenth of memory. On 32 GiB a tenth is 3.2 GiB, so the 4
    // GiB floor decides; on 64 GiB it is 6.4 GiB, so 4 GiB falls short. Uptime counts from exactly
    // seven days, and NaN fails that comparison, so it brings no advice.
    const std::vector<Case> cases{
        {"6 days 23 hours, 10 GiB swap", 6 * day + 23 * 3600, 32 * GiB, 10 * GiB, false},
        {"7 days, 4 GiB swap, 32 GiB machine", 7 * day, 32 * GiB, 4 * GiB, true},
        {"7 days, just under 4 GiB swap", 7 * day, 32 * GiB, 4 * GiB - 1, false},
        {"64 GiB machine, 4 GiB is below a tenth", 7 * day, 64 * GiB, 4 * GiB, false},
        {"64 GiB machine, exactly a tenth", 7 * day, 64 * GiB, 64 * GiB / 10, true},
        {"uptime not a number", std::nan(""), 32 * GiB, 10 * GiB, false},
    };
    for (const auto& c : cases) {
        Snapshot s = quiet();
        s.uptime = c.uptime;
        s.memory.total = c.total;
        s.swap.used = c.swap;
        const Assessment a = Rules::assess(s);
        EXPECT_EQ(a.restart.has_value(), c.expected) << c.name;
        // Guards against the advice also turning up among the ordinary findings.
        EXPECT_FALSE(findingWithId(a, "restart")) << c.name;
    }

    Snapshot s = quiet();
    s.uptime = 7 * day;
    s.memory.total = 32 * GiB;
    s.swap.used = 4 * GiB;
    EXPECT_EQ(
        Rules::assess(s).restart,
        (Finding{"restart", "Restart your Mac", "It has been on for 7 days and has 4 GB in swap. A restart clears it.",
                 "4 GB", "swap", std::nullopt, "The Mac has been on for 7 days and has 4 GB in swap.", 0}));
}
