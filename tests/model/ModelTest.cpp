/*
 * Pins down the rules of the plain value types that describe a machine's state and the verdict on
 * it: derived memory figures, conversions from raw numbers, equality, hashing and lookups by name.
 * Each test builds its values by hand and reads nothing from the system. Many values are filled by
 * position, so reordering a struct's fields changes what these tests mean even where they still
 * compile.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

#include "Corvane/Activity.h"
#include "Corvane/Snapshot.h"
#include "Corvane/Verdict.h"
#include "tests/support/Bytes.h"

using namespace Corvane;

namespace {
using TestSupport::GiB;
}

TEST(MemoryStats, UsedAndFractions) {
    MemoryStats m{16 * GiB, 1 * GiB, 6 * GiB, 3 * GiB, GiB / 2, 2 * GiB, GiB * 5 / 2, 0, 0, 0, 0};
    // The third to seventh values, 6, 3, 0.5, 2 and 2.5 GiB, add up to these 14. Total less used
    // would leave 2 GiB, yet unused() is 1 GiB, so the two figures are not complements.
    EXPECT_EQ(m.used(), 14 * GiB);
    EXPECT_DOUBLE_EQ(m.freeFraction(), 0.0625);
    EXPECT_EQ(m.unused(), 1 * GiB);
    // With a total of zero the fractions must come out as 0, where a plain 0.0 / 0.0 would give
    // NaN.
    MemoryStats empty{};
    EXPECT_EQ(empty.freeFraction(), 0.0);
    EXPECT_EQ(empty.compressedFraction(), 0.0);
    // The sum stops at the largest value. Wrapping round would turn UINT64_MAX + 5 into 4 and make
    // a full machine look almost unused.
    MemoryStats huge{};
    huge.active = UINT64_MAX;
    huge.wired = 5;
    EXPECT_EQ(huge.used(), UINT64_MAX);
}

TEST(Enumerations, RawValuesAndOrder) {
    struct Case {
        Int level;
        MemoryPressure expected;
    };
    // Levels in between count as well: 3 is still a warning and 7 is critical, while zero and
    // negative levels are normal.
    for (auto c : {Case{3, MemoryPressure::warning}, Case{2, MemoryPressure::warning},
                   Case{7, MemoryPressure::critical}, Case{4, MemoryPressure::critical},
                   Case{1, MemoryPressure::normal}, Case{0, MemoryPressure::normal}, Case{-5, MemoryPressure::normal}})
        EXPECT_EQ(memoryPressure(c.level), c.expected) << c.level;
    // The raw conversion is strict where memoryPressure is lenient: 3 is no enumerator, so it
    // gives nothing here though it counted as a warning above.
    EXPECT_EQ(memoryPressureFromRaw(3), std::nullopt);
    EXPECT_EQ(memoryPressureFromRaw(4), MemoryPressure::critical);
    EXPECT_EQ(thermalFromRaw(4), std::nullopt);
    EXPECT_EQ(thermalFromRaw(-1), std::nullopt);
    EXPECT_EQ(thermalFromRaw(2), Thermal::serious);
    // The enumerators must stay in rising order of severity for comparisons like these to hold.
    EXPECT_LT(Thermal::fair, Thermal::serious);
    EXPECT_LT(MemoryPressure::warning, MemoryPressure::critical);
    EXPECT_EQ(healthFromRaw(3), std::nullopt);
    EXPECT_EQ(healthFromRaw(-1), std::nullopt);
    EXPECT_EQ(healthFromRaw(0), Health::calm);
    EXPECT_EQ(healthFromRaw(1), Health::busy);
    EXPECT_EQ(healthFromRaw(2), Health::struggling);
    EXPECT_LT(Health::busy, Health::struggling);
}

TEST(Snapshot, GroupByKindAndEquality) {
    Snapshot s;
    s.groups = {AppGroup("docker", "Docker", GroupKind::docker, std::nullopt, 3 * GiB, 0, 2),
                AppGroup("exe:x", "x", GroupKind::process, std::nullopt, 2 * GiB, 0, 1),
                AppGroup("docker2", "Docker", GroupKind::docker, std::nullopt, 1 * GiB, 0, 1)};
    ASSERT_TRUE(s.group(GroupKind::docker));
    // Two groups are of the docker kind; the one returned is first in the list and also the
    // larger.
    EXPECT_EQ(s.group(GroupKind::docker)->key, "docker");
    EXPECT_FALSE(s.group(GroupKind::llm));

    // Thermal state, Docker status and load do not take part in equality, so snapshots differing
    // only in these count as the same. A group's cpu does take part, as the next change shows.
    Snapshot t = s;
    t.thermal = Thermal::critical;
    t.docker = DockerStatus{true, 5, std::nullopt, std::nullopt};
    t.load = {9, 9, 9};
    EXPECT_EQ(s, t);
    t.groups[1].cpu = 0.5;
    EXPECT_NE(s, t);
    // NaN is unequal to itself, so a snapshot holding one differs even from itself; a shortcut
    // comparing addresses in the equality would break this.
    Snapshot nan = s;
    nan.cpu.busy = NAN;
    EXPECT_NE(nan, nan);
}

TEST(AppGroup, EightArgumentConstructorDefaults) {
    AppGroup g("k", "n", GroupKind::app, std::string("/A.app"), 1, 0.1, 2);
    // Whatever the constructor is not given stays empty, zero or absent, and id() hands back the
    // key.
    EXPECT_TRUE(g.pids.empty());
    EXPECT_EQ(g.sessions, 0);
    EXPECT_EQ(g.helpers, 0);
    EXPECT_FALSE(g.toolPath);
    EXPECT_FALSE(g.quittablePID);
    EXPECT_EQ(g.id(), "k");
}

TEST(DockerStatus, ContainersAbsentDiffersFromEmpty) {
    // No container list and an empty one are different states, but both sum to 0, so
    // containersMemory() alone cannot tell them apart.
    DockerStatus absent{true, 1, std::nullopt, std::nullopt};
    DockerStatus empty{true, 1, std::vector<DockerContainer>{}, std::nullopt};
    EXPECT_NE(absent, empty);
    EXPECT_EQ(absent.containersMemory(), 0u);
    EXPECT_EQ(empty.containersMemory(), 0u);
    DockerStatus two{true, 1, std::vector<DockerContainer>{{"a", 5}, {"b", 7}}, 9};
    // Only the containers are added, 5 + 7; the trailing 9 stays out of the sum.
    EXPECT_EQ(two.containersMemory(), 12u);
}

TEST(Verdict, Equality) {
    Finding a{"x", "t", "d", "1 GB", "frees", std::nullopt, "f", 1.0, std::nullopt};
    Finding b = a;
    EXPECT_EQ(a, b);
    // Priority is compared exactly, without a tolerance.
    b.priority = 1.0000001;
    EXPECT_NE(a, b);
    EXPECT_NE(Action::quitApp(5, "A"), Action::quitApp(5, "B"));
    EXPECT_EQ(Action::quitApp(5, "A"), Action::quitApp(5, "A"));
    EXPECT_NE(Action::restartDocker(), Action::quitDocker());
    Diagnosis d{Health::busy, "h", {a}};
    // A diagnosis built from three values asks for no restart and names the rules as its source.
    EXPECT_FALSE(d.restart);
    EXPECT_EQ(d.source, Diagnosis::Source::rules);
}

TEST(Verdict, HashedActionsAndKinds) {
    // Equal actions collapse in a hashed set; every payload value keeps two actions apart.
    const std::unordered_set<Action> actions{Action::quitApp(5, "A"),
                                             Action::quitApp(5, "A"),
                                             Action::quitApp(5, "B"),
                                             Action::quitApp(6, "A"),
                                             Action::stopProcesses({1, 2}, "x"),
                                             Action::stopProcesses({1, 2}, "x"),
                                             Action::stopProcesses({2, 1}, "x"),
                                             Action::shutDownSimulators(2),
                                             Action::unloadOllama("/bin/ollama"),
                                             Action::restartDocker(),
                                             Action::quitDocker(),
                                             Action::openStorageSettings()};
    // Twelve actions go in and two are exact repeats, leaving ten. The order of process numbers
    // counts, so {1, 2} and {2, 1} stay apart.
    EXPECT_EQ(actions.size(), 10u);
    EXPECT_TRUE(actions.contains(Action::stopProcesses({2, 1}, "x")));
    EXPECT_FALSE(actions.contains(Action::shutDownSimulators(3)));

    const std::unordered_set<Health> health{Health::calm, Health::busy, Health::busy};
    EXPECT_EQ(health.size(), 2u);
    const std::unordered_set<Diagnosis::Source> sources{Diagnosis::Source::rules, Diagnosis::Source::model};
    EXPECT_EQ(sources.size(), 2u);
}

TEST(Activity, Matching) {
    struct Case {
        const char* exe;
        const char* key;
    };
    // A null key means no match is expected. One extra character after "mdworker_shared" loses the
    // match, "xprotect" finds nothing although it is a key, and an empty name must not match.
    for (auto c : {Case{"mdworker_shared", "spotlight"}, Case{"mdworker_shared2", nullptr},
                   Case{"XProtectRemediatorSample", "xprotect"}, Case{"xprotect", nullptr},
                   Case{"com.apple.MobileSoftwareUpdate.Agent", "update"}, Case{"kernel_task", "kernel"},
                   Case{"WindowServer", "windowserver"}, Case{"", nullptr}}) {
        auto a = Activity::matching(c.exe);
        if (c.key) {
            // ASSERT stops the test here, before an empty result is dereferenced on the next line.
            ASSERT_TRUE(a) << c.exe;
            EXPECT_EQ(a->key, c.key);
        } else {
            EXPECT_FALSE(a) << c.exe;
        }
    }
    EXPECT_EQ(Activity::matching("kernel_task")->name, "kernel_task");
    // with() looks up by key rather than by executable or shown name, and letter case counts.
    EXPECT_EQ(Activity::with("photos")->name, "Photos analysis");
    EXPECT_FALSE(Activity::with("Photos"));
    // The table sizes are fixed here, so adding or removing an activity or a browser means
    // changing these numbers too.
    EXPECT_EQ(Activity::all().size(), 8u);
    EXPECT_TRUE(Activity::browsers().contains("Safari"));
    EXPECT_FALSE(Activity::browsers().contains("safari"));
    // Browsers match by whole name, so a longer name starting with "Safari" is not covered by its
    // entry.
    EXPECT_FALSE(Activity::browsers().contains("Safari Technology Preview"));
    EXPECT_EQ(Activity::browsers().size(), 12u);
}
