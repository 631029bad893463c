// A group's memory on a machine made of files, where the footprints of processes that share pages
// count those pages in each of them and smaps_rollup splits them.

#include <gtest/gtest.h>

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
