/*
 * Pins down when a snapshot counts as strained, severely strained or busy, and which overall
 * health follows. One table drives it: each row alters a fresh quiet machine, the rules assess it
 * once, and all three flags and the health are compared. Rows mostly come in pairs, one on a limit
 * and one just past it, so changing a comparison from strict to inclusive makes a row fail.
 */
#include <gtest/gtest.h>

#include <functional>

#include "RulesFixture.h"

using namespace Corvane;
using namespace RulesFixture;

namespace {

// Rows are filled by position, and the three flags are neighbouring bools, so swapping two of them
// still compiles and silently changes what is expected.
struct StrainCase {
    const char* name;
    std::function<void(Snapshot&)> vary;
    bool strained;
    bool severe;
    bool cpuBusy;
    Health health;
};

// Nearly out of free memory, with the compressor holding more than 15 %.
void squeezed(Snapshot& s) {
    // Leaves 1 % free and 20 % compressed. That strains memory but is not severe until system time
    // also passes 0.30.
    s.memory.free = s.memory.total / 100;
    s.memory.compressed = s.memory.total / 5;
}

}  // namespace

TEST(Strain, FlagsAndHealth) {
    // Limits differ in which side they include. Swap-in counts from exactly 3 and 20 MiB/s, while
    // busy time must exceed 0.75 and load must exceed 1.5 per core, which is 12.0 on eight cores.
    // Disk space worsens the health only below 15 GB and 5 GB, and never sets a flag.
    const std::vector<StrainCase> cases{
        {"quiet", [](Snapshot&) {}, false, false, false, Health::calm},
        {"pressure warning", [](Snapshot& s) { s.pressure = MemoryPressure::warning; }, true, false, false,
         Health::busy},
        {"pressure warning and busy processor",
         [](Snapshot& s) {
             s.pressure = MemoryPressure::warning;
             // Either condition alone gives busy; together they raise the health to struggling.
             s.cpu.busy = 0.8;
         },
         true, false, true, Health::struggling},
        {"pressure critical", [](Snapshot& s) { s.pressure = MemoryPressure::critical; }, true, true, false,
         Health::struggling},
        {"swap-in 3 MiB/s", [](Snapshot& s) { s.swapInRate = 3'145'728; }, true, false, false, Health::busy},
        {"swap-in just under 3 MiB/s", [](Snapshot& s) { s.swapInRate = 3'145'727.9; }, false, false, false,
         Health::calm},
        {"swap-in 20 MiB/s", [](Snapshot& s) { s.swapInRate = 20'971'520; }, true, true, false, Health::struggling},
        {"swap-in just under 20 MiB/s", [](Snapshot& s) { s.swapInRate = 20'971'519; }, true, false, false,
         Health::busy},
        {"cpu busy exactly 0.75", [](Snapshot& s) { s.cpu.busy = 0.75; }, false, false, false, Health::calm},
        {"cpu busy 0.7501", [](Snapshot& s) { s.cpu.busy = 0.7501; }, false, false, true, Health::busy},
        {"load exactly 1.5 per core", [](Snapshot& s) { s.load.one = 12.0; }, false, false, false, Health::calm},
        {"load above 1.5 per core", [](Snapshot& s) { s.load.one = 12.01; }, false, false, true, Health::busy},
        {"disk exactly 5 GB", [](Snapshot& s) { s.diskFree = 5'000'000'000; }, false, false, false, Health::busy},
        {"disk just under 5 GB", [](Snapshot& s) { s.diskFree = 4'999'999'999; }, false, false, false,
         Health::struggling},
        {"disk exactly 15 GB", [](Snapshot& s) { s.diskFree = 15'000'000'000; }, false, false, false, Health::calm},
        {"disk just under 15 GB", [](Snapshot& s) { s.diskFree = 14'999'999'999; }, false, false, false, Health::busy},
        {"thermal fair", [](Snapshot& s) { s.thermal = Thermal::fair; }, false, false, false, Health::calm},
        {"thermal serious", [](Snapshot& s) { s.thermal = Thermal::serious; }, false, false, false, Health::struggling},
        {"thermal critical", [](Snapshot& s) { s.thermal = Thermal::critical; }, false, false, false,
         Health::struggling},
        {"low free and much compressed", squeezed, true, false, false, Health::busy},
        {"low free and much compressed, system time high",
         [](Snapshot& s) {
             squeezed(s);
             // Only system time changes here, so the processor flag stays false: it follows
             // cpu.busy and load, not cpu.system.
             s.cpu.system = 0.31;
         },
         true, true, false, Health::struggling},
        {"thrashing needs system time strictly above 0.30",
         [](Snapshot& s) {
             squeezed(s);
             s.cpu.system = 0.30;
         },
         true, false, false, Health::busy},
        {"swap exactly a quarter does not thrash",
         [](Snapshot& s) {
             s.memory.free = s.memory.total / 100;
             s.cpu.system = 0.31;
             // Compression is left alone so that swap is the only thing that could tip this row. A
             // quarter of 16 GiB is 4 GiB, and the limit is strict.
             s.swap.used = s.memory.total / 4;
         },
         false, false, false, Health::calm},
        {"swap a byte over a quarter thrashes",
         [](Snapshot& s) {
             s.memory.free = s.memory.total / 100;
             s.cpu.system = 0.31;
             s.swap.used = s.memory.total / 4 + 1;
         },
         true, true, false, Health::struggling},
        {"free exactly 2% does not thrash",
         [](Snapshot& s) {
             squeezed(s);
             // 16 GiB does not divide evenly by 50: the division gives 343,597,383 bytes, a
             // fraction under 2 %. The extra byte makes this the smallest whole count that is no
             // longer below the limit.
             s.memory.free = s.memory.total / 50 + 1;
             s.cpu.system = 0.31;
         },
         false, false, false, Health::calm},
        {"free exactly 2 % is not low",
         [](Snapshot& s) {
             // A total of 800 MiB makes 2 % come out at exactly 16 MiB, so this row tests equality
             // with no rounding.
             s.memory.total = 50 * 16 * MiB;
             s.memory.free = 16 * MiB;
             s.memory.compressed = s.memory.total / 5;
             s.cpu.system = 0.31;
         },
         false, false, false, Health::calm},
        {"compressed exactly 15 % is not much",
         [](Snapshot& s) {
             s.memory.total = 800 * MiB;
             s.memory.free = 8 * MiB;
             // 15 % of 800 MiB is exactly 120 MiB. Free memory is at 1 %, so only the compressor
             // keeps this row calm.
             s.memory.compressed = 120 * MiB;
             s.cpu.system = 0.31;
         },
         false, false, false, Health::calm},
        {"no total: thrashing from system time and any swap",
         [](Snapshot& s) {
             s.memory = {};
             s.cpu.system = 0.31;
             // With a total of zero, a quarter of it is also zero, so a single byte of swap is
             // over the limit.
             s.swap.used = 1;
         },
         true, true, false, Health::struggling},
        {"no total: compressor alone strains nothing",
         [](Snapshot& s) {
             s.memory = {};
             s.memory.compressed = GiB;
         },
         false, false, false, Health::calm},
    };
    for (const auto& c : cases) {
        // Built anew for each row, because the rows change the snapshot in place.
        Snapshot s = quiet();
        c.vary(s);
        const Assessment a = Rules::assess(s);
        // EXPECT rather than ASSERT lets the remaining flags and rows report too. The row name is
        // the only clue to which one failed.
        EXPECT_EQ(a.memoryStrained, c.strained) << c.name;
        EXPECT_EQ(a.memorySevere, c.severe) << c.name;
        EXPECT_EQ(a.cpuBusy, c.cpuBusy) << c.name;
        EXPECT_EQ(a.health, c.health) << c.name;
    }
}
