// A group's memory on a machine made of files, where the footprints of processes that share pages
// count those pages in each of them and smaps_rollup splits them.

#include <gtest/gtest.h>

#include <cmath>

#include "Corvane/platform/Platform.h"
#include "FakeMachine.h"
#include "Groups.h"

using namespace Corvane;

namespace {

constexpr Bytes kB = 1024;

// A parent and its forked workers, all with the footprint `footprintKB` and, when readable, the
// proportional size `proportionalKB`.
void addPool(const FakeMachine& m, const std::string& exe, PID first, int count, std::uint64_t footprintKB,
             std::optional<std::uint64_t> proportionalKB) {
    for (int i = 0; i < count; ++i) {
        FakeProcess p{first + i, i == 0 ? 1 : first, exe, 0, 100, footprintKB};
        p.proportionalKB = proportionalKB;
        m.add(p, FakeMachine::kPerson);
    }
}

}  // namespace

TEST(SharedOut, GroupsHoldTheirSharedPagesOnce) {
    struct Case {
        const char* name;
        int processes;
        std::uint64_t footprintKB;
        std::optional<std::uint64_t> proportionalKB;
        Bytes expected;  // after the first pass
    };
    const Case cases[] = {
        // Twenty processes read in full: the sum of their proportional sizes.
        {"a parent and 19 workers", 20, 20'000, 500, 20 * 500 * kB},
        // More members than a pass reads: those not read count at the share found on the others.
        {"a parent and 199 workers", 200, 2'000, 20, 200 * 20 * kB},
        // Where the figures cannot be read, the footprints.
        {"unreadable figures", 4, 30'000, std::nullopt, 4 * 30'000 * kB},
        // A group too small to matter keeps its footprints; so does a single process.
        {"a small group", 3, 1'000, 10, 3 * 1'000 * kB},
        {"a single process", 1, 90'000, 10, 90'000 * kB},
    };
    for (const auto& c : cases) {
        FakeMachine m;
        addPool(m, "/opt/pool/worker", 1000, c.processes, c.footprintKB, c.proportionalKB);
        Sampler sampler(m.system());
        const auto s = sampler.sample({}, 0);
        const AppGroup* g = find(s, "exe:worker");
        ASSERT_TRUE(g) << c.name;
        EXPECT_EQ(g->processCount, c.processes) << c.name;
        EXPECT_NEAR(static_cast<double>(g->memory), static_cast<double>(c.expected), 0.01 * c.expected) << c.name;
    }
}

TEST(SharedOut, EveryLargeGroupHasReadingsInTheFirstPass) {
    // Three programs of 30 forked processes each: the first two take the readings of a pass, the
    // third still has a few, and the share they find stands for all of its processes.
    FakeMachine m;
    addPool(m, "/opt/a/alpha", 1000, 30, 40'000, 1'000);
    addPool(m, "/opt/b/beta", 2000, 30, 30'000, 1'000);
    addPool(m, "/opt/c/gamma", 3000, 30, 20'000, 1'000);
    Sampler sampler(m.system());
    const auto s = sampler.sample({}, 0);
    for (const char* key : {"exe:alpha", "exe:beta", "exe:gamma"}) {
        const AppGroup* g = find(s, key);
        ASSERT_TRUE(g) << key;
        EXPECT_NEAR(static_cast<double>(g->memory), 30 * 1'000 * kB, 0.01 * 30 * 1'000 * kB) << key;
    }
}

TEST(SharedOut, ReadAgainOnlyWhenSomethingChanged) {
    FakeMachine m;
    addPool(m, "/opt/pool/worker", 1000, 10, 40'000, 4'000);
    Sampler sampler(m.system());
    EXPECT_EQ(find(sampler.sample({}, 0), "exe:worker")->memory, 10 * 4'000 * kB);

    // The figures alone say otherwise: the readings kept stand, nothing is read again.
    for (PID pid = 1000; pid < 1010; ++pid) {
        FakeProcess p{pid, pid == 1000 ? 1 : 1000, "/opt/pool/worker", 0, 100, 40'000};
        p.proportionalKB = 2'000;
        m.add(p, FakeMachine::kPerson);
    }
    // (status is read again every few passes; the footprint it gives is the same)
    EXPECT_EQ(find(sampler.sample({}, 0), "exe:worker")->memory, 10 * 4'000 * kB);

    // A member whose footprint grew: read again.
    FakeProcess grown{1003, 1000, "/opt/pool/worker", 0, 100, 80'000};
    grown.proportionalKB = 44'000;
    m.add(grown, FakeMachine::kPerson);
    const Snapshot grew = sampler.sample({}, 0);
    const AppGroup* g = find(grew, "exe:worker");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->memory, (9 * 4'000 + 44'000) * kB);

    // A new member: it splits the shared pages once more, so every member is read again.
    FakeProcess added{1010, 1000, "/opt/pool/worker", 0, 100, 40'000};
    added.proportionalKB = 2'000;
    m.add(added, FakeMachine::kPerson);
    const Snapshot gained = sampler.sample({}, 0);
    g = find(gained, "exe:worker");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->processCount, 11);
    EXPECT_EQ(g->memory, (10 * 2'000 + 44'000) * kB);
}

TEST(SharedOut, NoGroupHoldsMoreThanTheMemoryInUse) {
    // On every recorded tree: a pool whose figures say how its pages are shared, and one whose
    // figures cannot be read and whose footprints add up to far more than the memory in use.
    for (const char* fixture :
         {"proc-vm-psi-zram", "proc-desktop-zswap-nopsi", "proc-laptop-zram-pressure", "proc-old-kernel-stalls"}) {
        FakeMachine m(fixture);
        m.tree.write("sys/devices/system/cpu/online", "0-1\n");
        addPool(m, "/opt/pool/worker", 1000, 300, 50'000, 100);
        const auto first = Sampler(m.system()).sample({}, 0);
        Bytes sum = 0;
        for (const auto& g : first.groups) sum += g.memory;
        EXPECT_LE(sum, first.memory.used()) << fixture;

        addPool(m, "/opt/other/server", 5000, 400, 500'000, std::nullopt);
        const auto s = Sampler(m.system()).sample({}, 0);
        const AppGroup* server = find(s, "exe:server");
        ASSERT_TRUE(server) << fixture;
        EXPECT_EQ(server->memory, s.memory.used()) << fixture;
        for (const auto& g : s.groups) EXPECT_LE(g.memory, s.memory.used()) << fixture << " " << g.key;
    }
}

namespace {

// What a process's page faults come to when it touches `kB` of memory.
std::uint64_t faultsFor(std::uint64_t kB) { return kB * 1024 / Platform::pageSize(); }

// `groups` programs of 10 forked processes, each with the footprint `footprintKB`, the
// proportional size `proportionalKB` and `faults` minor faults so far.
void addPools(const FakeMachine& m, int groups, std::uint64_t footprintKB, std::uint64_t proportionalKB,
              std::uint64_t faults = 0) {
    for (int g = 0; g < groups; ++g)
        for (int i = 0; i < 10; ++i) {
            const PID first = 1000 + 10 * g;
            FakeProcess p{
                first + i, i == 0 ? 1 : first, "/opt/pool" + std::to_string(g) + "/worker" + std::to_string(g), 0,
                100,       footprintKB};
            p.proportionalKB = proportionalKB;
            p.minorFaults = faults;
            m.add(p, FakeMachine::kPerson);
        }
}

// How many members of those groups (footprints all the same) the readings that give `readKB`
// stand for, where the others give `otherKB`: from the groups' memory, 10 × otherKB plus
// (readKB − otherKB) for each; -1 when a group is missing.
long readingsOf(const Snapshot& s, int groups, std::uint64_t otherKB, std::uint64_t readKB) {
    long read = 0;
    for (int g = 0; g < groups; ++g) {
        const AppGroup* group = find(s, "exe:worker" + std::to_string(g));
        if (!group) return -1;
        read += std::lround((static_cast<double>(group->memory) / kB - 10.0 * static_cast<double>(otherKB)) /
                            static_cast<double>(readKB - otherKB));
    }
    return read;
}

}  // namespace

TEST(SharedOut, PagesCopiedOnWriteAreSeenByTheFaultsOfTheProcessesThatCopiedThem) {
    // A parent touched 40 MB and forked 10 children: 11 processes with the same footprint, which
    // hold 40 MB together.
    FakeMachine m;
    constexpr std::uint64_t footprintKB = 40'000, splitKB = footprintKB / 11;
    auto put = [&](PID pid, std::uint64_t proportionalKB, std::uint64_t faults) {
        FakeProcess p{pid, pid == 1000 ? 1 : 1000, "/opt/pool/worker", 0, 100, footprintKB};
        p.proportionalKB = proportionalKB;
        p.minorFaults = faults;
        m.add(p, FakeMachine::kPerson);
    };
    for (PID pid = 1000; pid <= 1010; ++pid) put(pid, splitKB, 100);
    Sampler sampler(m.system());
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_NEAR(static_cast<double>(find(sampler.sample({}, 0), "exe:worker")->memory), footprintKB * kB,
                    0.01 * footprintKB * kB);

    // A few faults that stand for less than a sixteenth of a footprint read nothing again.
    for (PID pid = 1001; pid <= 1010; ++pid) put(pid, splitKB, 100 + faultsFor(footprintKB / 20));
    EXPECT_NEAR(static_cast<double>(find(sampler.sample({}, 0), "exe:worker")->memory), footprintKB * kB,
                0.01 * footprintKB * kB);

    // The children write over all of it: their footprints stay, their faults grow by a page each,
    // and each of the 11 now holds 40 MB of its own. The children are read again at once, the
    // parent (which faulted in nothing) once their readings say the pages they shared were copied.
    for (PID pid = 1001; pid <= 1010; ++pid) put(pid, footprintKB, 100 + faultsFor(footprintKB));
    put(1000, footprintKB, 100);
    const Bytes children = find(sampler.sample({}, 0), "exe:worker")->memory;
    EXPECT_NEAR(static_cast<double>(children), (10 * footprintKB + splitKB) * kB, 0.01 * footprintKB * kB);
    const Bytes all = find(sampler.sample({}, 0), "exe:worker")->memory;
    EXPECT_EQ(all, 11 * footprintKB * kB);
}

TEST(SharedOut, ASteadyPassTakesABoundedNumberOfReadings) {
    // 120 programs of 10 forked processes whose readings all go out of date at once: a pass takes
    // at most 48 readings, whatever the number of groups, and in time they are all taken.
    struct Case {
        const char* what;
        std::uint64_t faults;  // the members' faults after the change; before, none
    };
    const Case cases[] = {
        {"their faults say their pages were copied", faultsFor(40'000)},
        {"nothing cheap says so: the readings grow old", 0},
    };
    constexpr int groups = 120;
    for (const auto& c : cases) {
        FakeMachine m;
        addPools(m, groups, 40'000, 4'000);
        Sampler sampler(m.system());
        ASSERT_EQ(readingsOf(sampler.sample({}, 0), groups, 4'000, 8'000), 0) << c.what;
        addPools(m, groups, 40'000, 8'000, c.faults);
        long before = 0;
        int passes = 0;
        for (; passes < 200 && before < 10 * groups; ++passes) {
            const long read = readingsOf(sampler.sample({}, 0), groups, 4'000, 8'000);
            ASSERT_GE(read, before) << c.what;
            EXPECT_LE(read - before, 48) << c.what << ", pass " << passes;
            before = read;
        }
        EXPECT_EQ(before, 10 * groups) << c.what << " after " << passes << " passes";
    }
}

TEST(SharedOut, ANewSamplersFirstMeasurementReadsEveryGroupWithinItsPrimingSecond) {
    // 120 programs of 10 forked processes, and an uneven group smaller than any of them: a parent
    // and 3 children that share 8 MB and 6 children that hold 12 MB of their own beside it. A new
    // sampler (a one-shot command's) reads every group whole in its priming second.
    FakeMachine m;
    addPools(m, 120, 40'000, 4'000);
    for (int i = 0; i < 10; ++i) {
        const bool own = i >= 4;
        FakeProcess p{5000 + i, i == 0 ? 1 : 5000, "/opt/uneven/uneven", 0, 100, own ? 20'000u : 8'000u};
        p.proportionalKB = own ? 12'800 : 800;
        m.add(p, FakeMachine::kPerson);
    }
    auto system = m.system();
    // Every look at the clock finds it half a millisecond later, as if each reading took that long.
    system.monotonicNanos = [&] { return m.mono += 500'000; };
    const std::uint64_t started = m.mono;
    Sampler sampler(std::move(system));
    const Snapshot s = sampler.sample({}, 0);
    EXPECT_EQ(m.sleeps, 1);
    EXPECT_LE(static_cast<double>(m.mono - started) / 1e9, 1.01) << "no longer than the second";
    const AppGroup* uneven = find(s, "exe:uneven");
    ASSERT_TRUE(uneven);
    EXPECT_EQ(uneven->memory, (6 * 12'800 + 4 * 800) * kB);
    for (int g = 0; g < 120; ++g) EXPECT_EQ(find(s, "exe:worker" + std::to_string(g))->memory, 40'000 * kB) << g;
}
