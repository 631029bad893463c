/*
 * Checks the platform readers by pointing them at a directory that stands in for the file system
 * root. The root is a recorded tree under QUENDLE_FIXTURES or a TempTree that the test fills
 * itself, so the same parsing code runs against known numbers; a few tests use the real machine
 * instead. Expected figures are kept in the units of the source files and converted to the units
 * of the results (pages, bytes, nanoseconds) just before comparing. Some tests rewrite files
 * between calls, and there the order of writes and reads is part of what is tested.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "Corvane/Text.h"
#include "Corvane/platform/Platform.h"
#include "CommaLocale.h"
#include "TempTree.h"

using namespace Corvane::Platform;

namespace {

// The path is not checked here. A misspelt name would not raise an error but give the zeros and
// empty results of a tree that does not exist, so look at the name first when a whole case reads
// as 0.
std::string fixture(const std::string& name) { return std::string(QUENDLE_FIXTURES) + "/" + name; }
// Whole pages, rounded down, at the page size of the machine that runs the test. It multiplies
// before it divides: 22072 kB is 5518 pages of 4096 bytes, and 1379 (from 1379.5) pages of 16384.
std::uint64_t pages(std::uint64_t kB) { return kB * 1024 / pageSize(); }

// One recorded tree and what each reader must return for it. The rows below fill the members by
// position, so a member added or moved here must be added or moved in every row. Units differ from
// member to member.
struct HostCase {
    const char* tree;
    CPULoad cpu;
    std::vector<std::uint64_t> memoryKB;  // free, active, inactive, anonymous (kB)
    std::vector<std::uint64_t> wiredKB;   // Unevictable, SUnreclaim, KernelStack, PageTables
    std::vector<std::uint64_t> fileKB;    // Active(file), Inactive(file)
    // The zswap figures are in kB but the zram figures are in bytes, so the test converts them
    // differently before adding them.
    std::uint64_t zswapKB, zswappedKB, zramUsedBytes, zramOrigBytes, swapins;
    // In kB here, although swapUsage returns the same type in bytes; the comparison multiplies by
    // 1024.
    SwapUsage swapKB;
    int pressure;
    std::int64_t boot;
    double uptime;
    std::array<double, 3> load;
    int cores;
    std::uint64_t totalKB;
};

// The rows differ in which files and lines their trees have. Together they cover pressure levels
// 1, 2 and 4, and compressed memory held by zswap, by zram and by neither.
const HostCase kHostCases[] = {
    // Recorded: a virtual machine with pressure stall information and an idle zram device.
    {"proc-vm-psi-zram",
     {31123, 7271, 1303212, 0},
     {23719660, 339376, 315528, 26744},
     {22072, 40472, 4148, 2524},
     {339292, 297608},
     0,
     0,
     0,
     0,
     0,
     {0, 0},
     1,
     1797876408,
     894.74,
     {1.42, 0.77, 0.34},
     15,
     24680656},
    // zswap in use, swap in use, no pressure file: 12% of memory available gives warning.
    {"proc-desktop-zswap-nopsi",
     {4705362, 1240545, 88246340, 12040},
     {412316, 19873412, 9120556, 23990332},
     {10488, 402088, 28512, 182240},
     {2223192, 2780444},
     1048576,
     3145728,
     0,
     0,
     1204332,
     {16777212, 4194304},
     2,
     1765872000,
     1000123.45,
     {6.12, 4.80, 3.95},
     8,
     32780704},
    // Malformed MemFree line, no zswap lines, a cpu line without steal, full stalls above 10%.
    {"proc-old-kernel-stalls",
     {1000, 330, 50400, 20},
     {0, 3900112, 2400444, 3500224},
     {0, 100112, 12000, 40000},
     {1000000, 1800332},
     0,
     0,
     0,
     0,
     0,
     {2097148, 0},
     4,
     1700000000,
     3600.0,
     {12.5, 9.25, 4.0},
     5,
     8049352},
    // Swapping to zram; some stalls above 10% give warning.
    {"proc-laptop-zram-pressure",
     {812003, 305332, 9132335, 4012},
     {301224, 8120444, 5901220, 9300556},
     {81220, 280000, 20480, 90112},
     {1820332, 2800776},
     0,
     0,
     1140850688,
     3221225472,
     786432,
     {8388604, 3145728},
     2,
     1766000000,
     52000.10,
     {3.10, 2.05, 1.50},
     12,
     16148212},
};

}  // namespace

// Runs the host readers over each recorded tree. The EXPECT checks let a case go on after a
// mismatch, but a failing ASSERT leaves the whole test, so the trees after it are not checked in
// that run.
TEST(HostCounters, RecordedTrees) {
    for (const auto& c : kHostCases) {
        SCOPED_TRACE(c.tree);
        const std::string root = fixture(c.tree);
        auto cpu = hostCPULoad(root);
        EXPECT_EQ(cpu.user, c.cpu.user);
        EXPECT_EQ(cpu.system, c.cpu.system);
        EXPECT_EQ(cpu.idle, c.cpu.idle);
        EXPECT_EQ(cpu.nice, c.cpu.nice);

        auto vm = vmStatistics(root);
        EXPECT_EQ(vm.free, pages(c.memoryKB[0]));
        EXPECT_EQ(vm.active, pages(c.memoryKB[1]));
        EXPECT_EQ(vm.inactive, pages(c.memoryKB[2]));
        EXPECT_EQ(vm.anonymous, pages(c.memoryKB[3]));
        std::uint64_t wired = 0, file = 0;
        // Each figure is rounded to pages before the sum, and the order matters on large pages.
        // With 16384-byte pages the first tree gives 1379 + 2529 + 259 + 157 = 4324, while its
        // total of 69216 kB would give 4326.
        for (auto kB : c.wiredKB) wired += pages(kB);
        for (auto kB : c.fileKB) file += pages(kB);
        EXPECT_EQ(vm.wired, wired);
        EXPECT_EQ(vm.fileBacked, file);
        // zswap and zram add up. In the last tree, with 4096-byte pages, 1140850688 bytes used
        // become 278528 pages, and the 3221225472 original bytes on the next line become 786432.
        EXPECT_EQ(vm.compressorOccupied, pages(c.zswapKB) + c.zramUsedBytes / pageSize());
        EXPECT_EQ(vm.storedInCompressor, pages(c.zswappedKB) + c.zramOrigBytes / pageSize());
        // These two stay 0 in every tree, whatever its files say.
        EXPECT_EQ(vm.speculative, 0u);
        EXPECT_EQ(vm.purgeable, 0u);
        EXPECT_EQ(vm.swapins, c.swapins);

        auto swap = swapUsage(root);
        ASSERT_TRUE(swap);
        EXPECT_EQ(swap->total, c.swapKB.total * 1024);
        EXPECT_EQ(swap->used, c.swapKB.used * 1024);
        // An empty optional never equals a number, so a missing level fails here without an ASSERT
        // before it.
        EXPECT_EQ(memoryPressureLevel(root), c.pressure);
        auto boot = bootTime(root);
        ASSERT_TRUE(boot);
        EXPECT_EQ(boot->seconds, c.boot);
        // The boot time is read in whole seconds, so the fraction is 0.
        EXPECT_EQ(boot->microseconds, 0);
        EXPECT_DOUBLE_EQ(systemUptime(root).value_or(-1), c.uptime);
        EXPECT_EQ(loadAverages(root), c.load);
        EXPECT_EQ(activeProcessorCount(root), c.cores);
        EXPECT_EQ(installedMemory(root), c.totalKB * 1024);
        EXPECT_EQ(thermalState(root), 0);  // no thermal zones in these trees
    }
}

// Nothing can be read here. Counters fall back to 0 and readings that may be absent come back
// empty, so a caller can tell "no swap figure" from "no swap used". The processor count falls back
// to 1, not 0.
TEST(HostCounters, MissingTreeGivesZerosAndNothing) {
    const std::string root = fixture("does-not-exist");
    auto cpu = hostCPULoad(root);
    EXPECT_EQ(cpu.user + cpu.system + cpu.idle + cpu.nice, 0u);
    auto vm = vmStatistics(root);
    EXPECT_EQ(vm.free + vm.active + vm.wired + vm.swapins, 0u);
    EXPECT_FALSE(swapUsage(root));
    EXPECT_FALSE(memoryPressureLevel(root));
    EXPECT_FALSE(bootTime(root));
    EXPECT_FALSE(systemUptime(root));
    EXPECT_EQ(loadAverages(root), (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(activeProcessorCount(root), 1);
    EXPECT_EQ(installedMemory(root), 0u);
    EXPECT_EQ(thermalState(root), 0);
    EXPECT_FALSE(volumeCapacity(root));
}

// The idle sum is the idle column plus the highest iowait seen so far. Row two gives 8400 + 500
// although iowait now reads 0, row three 8600 + 500 although it reads 300, and row four 8600 + 700
// because 700 is a new highest. Without that memory the sum could drop when iowait does, and a
// difference between two readings would go wrong.
TEST(HostCounters, IOWaitThatStepsBackKeepsTheIdleSum) {
    TempTree tree;
    const std::pair<const char*, std::uint64_t> steps[] = {
        {"cpu  1000 0 1000 8000 500 10 20 30 0 0\n", 8500},
        {"cpu  1300 100 1100 8400 0 10 20 30 0 0\n", 8900},  // iowait 0: the 500 seen stay
        {"cpu  1400 100 1100 8600 300 10 20 30 0 0\n", 9100},
        {"cpu  1400 100 1100 8600 700 10 20 30 0 0\n", 9300},  // above the highest: counted again
    };
    // All rows go through the same tree in this order, because the highest iowait carries over
    // from one call to the next. Reordering the rows changes the expected sums.
    for (const auto& [line, idle] : steps) {
        tree.write("proc/stat", line);
        EXPECT_EQ(hostCPULoad(tree.root()).idle, idle) << line;
    }
}

TEST(HostCounters, BrokenFilesAreAbsorbed) {
    TempTree tree;
    tree.write("proc/stat", "cpu  12 x 4\nbtime soon\n");
    // 20 of 1000 kB is 2% available. The empty pressure file written next offers no stall figures,
    // so this share decides the level: 4, where the 12% of the desktop tree gave 2.
    tree.write("proc/meminfo", "MemTotal: 1000 kB\nMemAvailable: 20 kB\nSwapTotal: 100 kB\n");
    tree.write("proc/pressure/memory", "");  // present but empty, as with pressure accounting off
    // A negative uptime counts as no uptime.
    tree.write("proc/uptime", "-5 0\n");
    // The averages stand or fall together: the readable 1.0 is dropped along with the rest and all
    // three come back as 0.
    tree.write("proc/loadavg", "1.0 nan\n");
    // A range that runs backwards is not a list, so the count falls back to 1.
    tree.write("sys/devices/system/cpu/online", "3-1\n");
    tree.write("sys/block/zram0/mm_stat", "12\n");
    auto cpu = hostCPULoad(tree.root());
    EXPECT_EQ(cpu.user, 12u);  // the counters up to the bad one
    EXPECT_EQ(cpu.nice, 0u);
    EXPECT_FALSE(swapUsage(tree.root()));            // no SwapFree line
    EXPECT_EQ(memoryPressureLevel(tree.root()), 4);  // 2% available, from meminfo
    EXPECT_FALSE(bootTime(tree.root()));
    EXPECT_FALSE(systemUptime(tree.root()));
    EXPECT_EQ(loadAverages(tree.root()), (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(activeProcessorCount(tree.root()), 1);
    EXPECT_EQ(vmStatistics(tree.root()).compressorOccupied, 0u);
}

// Kernel files write decimals with a point whatever the locale. A parser that follows the C
// locale, such as strtod, would stop at the point under a comma locale and read 1.50 as 1.
TEST(HostCounters, DecimalsReadWhateverTheLocale) {
    TempTree tree;
    tree.write("proc/loadavg", "1.50 0.25 12.75 2/300 4000\n");
    tree.write("proc/uptime", "3600.50 100.00\n");
    tree.write("proc/pressure/memory",
               "some avg10=12.34 avg60=1.00 avg300=0.00 total=1\n"
               "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n");
    // Declared before the reads so that the comma locale is in force while they run.
    CommaLocale comma;
    // Without such a locale the checks below would pass without testing anything, so the test
    // reports a skip.
    if (!comma.active()) GTEST_SKIP() << "no comma locale could be built here";
    EXPECT_EQ(loadAverages(tree.root()), (std::array<double, 3>{1.5, 0.25, 12.75}));
    EXPECT_EQ(systemUptime(tree.root()), 3600.5);
    EXPECT_EQ(memoryPressureLevel(tree.root()), 2);  // some avg10 12.34 is at least 10
}

// Ranges include both ends: "0-3,6,8-11" is 4 + 1 + 4 = 9. Text that is not a list, or that counts
// more processors than is plausible, gives the fallback of 1 instead of a partial or huge number.
// In the overflow row each range has 2^62 entries, so the two together make 2^63, one more than a
// signed 64-bit number holds.
TEST(HostCounters, ProcessorCountFromTheOnlineList) {
    struct Case {
        const char* online;
        int count;
    };
    const Case cases[] = {
        {"0-3,6,8-11", 9},
        {"5", 1},
        {"0-3,", 4},
        {"0-3;4", 1},                                        // not a list: the fallback
        {"0-18446744073709551615", 1},                       // wider than any machine
        {"0-4611686018427387903,0-4611686018427387903", 1},  // the sum would overflow
        {"0-40000,0-40000", 1},
    };
    for (const auto& c : cases) {
        TempTree tree;
        tree.write("sys/devices/system/cpu/online", std::string(c.online) + "\n");
        EXPECT_EQ(activeProcessorCount(tree.root()), c.count) << c.online;
    }
}

// Temperatures are in thousandths of a degree, as in sysfs. State 3 is at or above a critical
// trip, 2 is at a hot trip or above a passive one, 1 is within 10 degrees below the lowest passive
// trip, and 0 is the rest. With a passive trip at 95000 the edge lies at 85000: 84999 is already
// state 0.
TEST(HostCounters, ThermalStateAgainstTripPoints) {
    struct Zone {
        std::int64_t temp;
        // Written out as trip_point_0, trip_point_1 and so on, in this order.
        std::vector<std::pair<const char*, std::int64_t>> trips;
    };
    struct Case {
        const char* what;
        std::vector<Zone> zones;
        int state;
    };
    // Trips at or below zero are placeholders; if they counted, 40000 would be above -273200 and
    // read as critical. Only the hottest zone is judged, and only by its own trips: a zone at
    // 70000 without trips gives 0 even though a cooler zone is past its passive trip.
    const Case cases[] = {
        {"at a critical trip", {{100000, {{"passive", 90000}, {"critical", 100000}}}}, 3},
        {"at a hot trip", {{90000, {{"hot", 90000}, {"critical", 105000}}}}, 2},
        {"above the passive trip", {{96000, {{"passive", 95000}, {"critical", 110000}}}}, 2},
        {"within 10 degrees of the lowest passive trip", {{85000, {{"passive", 100000}, {"passive", 95000}}}}, 1},
        {"more than 10 degrees below", {{84999, {{"passive", 95000}}}}, 0},
        {"unset trips never count", {{40000, {{"passive", 0}, {"critical", -273200}}}}, 0},
        {"the hottest zone decides", {{70000, {}}, {50000, {{"passive", 45000}}}}, 0},
        {"the hottest zone against its own trips", {{50000, {{"passive", 45000}}}, {30000, {}}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        int n = 0;
        for (const auto& zone : c.zones) {
            std::string dir = "sys/class/thermal/thermal_zone" + std::to_string(n++) + "/";
            tree.write(dir + "type", "zone\n");
            tree.write(dir + "temp", std::to_string(zone.temp) + "\n");
            int t = 0;
            for (const auto& [type, temp] : zone.trips) {
                // The number goes up only in the write after this one, so the type and the
                // temperature of a trip share it.
                tree.write(dir + "trip_point_" + std::to_string(t) + "_type", std::string(type) + "\n");
                tree.write(dir + "trip_point_" + std::to_string(t++) + "_temp", std::to_string(temp) + "\n");
            }
        }
        // Lies in the same directory as the zones but is not one, so it must not be taken for a
        // zone without a temperature.
        tree.write("sys/class/thermal/cooling_device0/type", "Processor\n");
        tree.write("sys/class/thermal/thermal_zone9/type", "unreadable\n");  // no temp file: skipped
        EXPECT_EQ(thermalState(tree.root()), c.state);
    }
}

TEST(Processes, RecordedTree) {
    const std::string root = fixture("proc-vm-psi-zram");
    auto pids = listPIDs(root);
    // Compared as sets, because the order in which the ids are listed does not matter.
    EXPECT_EQ(std::set<std::int32_t>(pids.begin(), pids.end()), (std::set<std::int32_t>{2, 12992, 12994}));
    EXPECT_FALSE(processUsage(2, root)) << "a kernel thread has no usage record";
    auto sleep = processUsage(12994, root);
    ASSERT_TRUE(sleep);
    // Start times are recorded in clock ticks and returned in nanoseconds. At 100 ticks a second,
    // 89474 ticks are 894.74 seconds. Multiplying first keeps the fraction that an integer
    // division would lose.
    EXPECT_EQ(sleep->start, 89474ull * 1'000'000'000 / ::sysconf(_SC_CLK_TCK));
    EXPECT_EQ(sleep->footprint, 112u * 1024);
    EXPECT_EQ(sleep->userTime + sleep->systemTime, 0u);
    EXPECT_EQ(processPath(12994, root), "/usr/bin/sleep");
    EXPECT_EQ(processParent(12994, root), 12992);
    EXPECT_EQ(processPath(2, root), "");
    // Parent 0 is an answer, unlike the empty result for process 77 below, which does not exist.
    EXPECT_EQ(processParent(2, root), 0);
    EXPECT_FALSE(processUsage(77, root));
    EXPECT_EQ(processPath(77, root), "");
    EXPECT_FALSE(processParent(77, root));
}

// The footprint is Pss_Anon + Pss_Shmem + SwapPss, here 1200 + 300 + 45 = 1545 kB. File pages stay
// out, and so does the plain Pss, which includes them: a file that has only Pss gives nothing
// rather than 5000 kB. A missing swap line counts as 0, but a number that does not fit in 64 bits
// voids the whole result.
TEST(Processes, ProportionalFootprint) {
    TempTree tree;
    const std::string header = "55f1a2b3c000-7ffd1e2f3000 ---p 00000000 00:00 0                          [rollup]\n";
    struct Case {
        const char* name;
        // Empty means that the file is not written at all, which stands for one that cannot be
        // opened.
        std::optional<std::string> file;
        std::optional<std::uint64_t> bytes;
    };
    const Case cases[] = {
        {"anonymous, shared memory and swap, file pages left out",
         header + "Rss: 9000 kB\nPss: 5000 kB\nPss_Anon: 1200 kB\nPss_File: 3000 kB\nPss_Shmem: 300 kB\n"
                  "Anonymous: 2400 kB\nSwap: 90 kB\nSwapPss: 45 kB\n",
         (1200u + 300 + 45) * 1024},
        {"a kernel without the split figures", header + "Rss: 9000 kB\nPss: 5000 kB\nSwapPss: 45 kB\n", std::nullopt},
        {"no swap lines", header + "Pss_Anon: 8 kB\nPss_Shmem: 0 kB\n", 8 * 1024},
        {"a number past any machine", header + "Pss_Anon: 99999999999999999999 kB\n", std::nullopt},
        {"unreadable (another user's process)", std::nullopt, std::nullopt},
    };
    int pid = 20;
    for (const auto& c : cases) {
        // Each case gets its own process id, 21 to 25, so that one tree serves them all and no
        // case sees the file of another.
        ++pid;
        if (c.file) tree.write("proc/" + std::to_string(pid) + "/smaps_rollup", *c.file);
        EXPECT_EQ(proportionalFootprint(pid, tree.root()), c.bytes) << c.name;
    }
}

TEST(Processes, OddFilesAndFallbacks) {
    TempTree tree;
    // The stat files below hold times in ticks of this machine's clock. Process 10 has parentheses
    // in its name, so its fields can only be found after the last ")"; counting from the first one
    // would shift every field.
    const long hz = ::sysconf(_SC_CLK_TCK);
    // A command name with blanks and parentheses, 250 + 50 ticks of CPU time, memory of all kinds.
    tree.write("proc/10/stat",
               "10 (we (ir) d) S 9 10 10 0 -1 4194304 1 0 0 0 250 50 0 0 20 0 1 0 1234 1000 10 0 0 0 0\n");
    // Only RssAnon, RssShmem and VmSwap count: 100 + 20 + 3 = 123 kB. The 999 kB of file pages
    // must not show up in the footprint.
    tree.write("proc/10/status", "Name:\tx\nRssAnon:\t 100 kB\nRssFile:\t 999 kB\nRssShmem:\t 20 kB\nVmSwap:\t 3 kB\n");
    // Replaced on disk while it runs: the path still names the program.
    tree.link("proc/10/exe", "/opt/tool/bin/x (deleted)");
    // This file inside the tree is what makes the link usable: the "(deleted)" ending is dropped
    // because something exists at the path again. Process 16 below has no such file and loses its
    // path.
    tree.write("opt/tool/bin/x", "new version");
    // Exits between its two files: no record.
    tree.write("proc/11/stat", "11 (gone) S 1 11 11 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 5 0 0 0\n");
    // No executable link: an absolute argv[0] stands in, a relative one does not.
    tree.write("proc/12/stat", "12 (z) Z 1 12 12 0 -1 4194308 0 0 0 0 0 0 0 0 20 0 1 0 7 0 0 0\n");
    // A zombie has no memory lines. That must read as a footprint of 0, not as a failed record.
    tree.write("proc/12/status", "Name:\tz\nState:\tZ (zombie)\n");
    // The length is given because arguments are separated by zero bytes; a plain C string would
    // end after the first argument.
    tree.write("proc/12/cmdline", std::string("/usr/lib/app/worker\0--flag\0", 27));
    tree.write("proc/13/cmdline", std::string("worker\0", 7));
    tree.write("proc/14/stat", "garbage\n");
    // Files longer than the usual buffers (many processors make long masks in status).
    tree.write("proc/15/stat",
               "15 (" + std::string(3000, 'n') + ") S 1 15 15 0 -1 0 0 0 0 0 7 0 0 0 20 0 1 0 9 0 0 0\n");
    tree.write("proc/15/status", "Name:\tlong\nCpus_allowed:\t" + std::string(9000, 'f') +
                                     "\nRssAnon:\t 5 kB\nRssShmem:\t 6 kB\nVmSwap:\t 7 kB\n");
    // A directory whose name is not a number, which must be missing from the list of ids at the
    // end.
    tree.write("proc/self/stat", "");

    auto usage = processUsage(10, tree.root());
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->userTime, 250ull * 1'000'000'000 / hz);
    EXPECT_EQ(usage->systemTime, 50ull * 1'000'000'000 / hz);
    EXPECT_EQ(usage->start, 1234ull * 1'000'000'000 / hz);
    EXPECT_EQ(usage->footprint, (100u + 20 + 3) * 1024);
    EXPECT_EQ(usage->minorFaults, 1u);
    EXPECT_EQ(usage->parent, 9);
    EXPECT_EQ(processParent(10, tree.root()), 9);
    EXPECT_EQ(processPath(10, tree.root()), "/opt/tool/bin/x");
    EXPECT_FALSE(processUsage(11, tree.root()));
    // Without the footprint only the stat file counts.
    auto timesOnly = processUsage(11, tree.root(), /*withFootprint=*/false);
    ASSERT_TRUE(timesOnly);
    EXPECT_EQ(timesOnly->userTime + timesOnly->systemTime, 2ull * 1'000'000'000 / hz);
    // 0 here means "not read". Only the withFootprint argument tells it from the real 0 of the
    // zombie below.
    EXPECT_EQ(timesOnly->footprint, 0u);
    EXPECT_EQ(timesOnly->parent, 1);
    auto zombie = processUsage(12, tree.root());
    ASSERT_TRUE(zombie);
    EXPECT_EQ(zombie->footprint, 0u);
    EXPECT_EQ(processPath(12, tree.root()), "/usr/lib/app/worker");
    // Without a path to go by, the person's own process is named as it calls itself; another
    // user's arguments are never taken.
    EXPECT_EQ(processPath(13, tree.root()), "worker");
    EXPECT_EQ(processPath(12, tree.root(), /*ownArguments=*/false), "");
    EXPECT_EQ(processPath(13, tree.root(), /*ownArguments=*/false), "");
    // Written only now, so that "worker" above can only have come from the arguments. With those
    // emptied on the next line, the comm name is the last resort.
    tree.write("proc/13/comm", "kworker-ish\n");
    tree.write("proc/13/cmdline", "");
    EXPECT_EQ(processPath(13, tree.root()), "kworker-ish");
    // Deleted with nothing at its place, or run from a memory file: the path says nothing.
    tree.link("proc/16/exe", "/tmp/scratch-1a2b (deleted)");
    // The relative argv[0] yields its last part, "tool", while the absolute one of process 12 was
    // returned whole.
    tree.write("proc/16/cmdline", std::string("./build/tool\0-v\0", 16));
    tree.link("proc/17/exe", "/memfd:sealed-e5c75b46de7f (deleted)");
    tree.write("proc/17/comm", "runner\n");
    EXPECT_EQ(processPath(16, tree.root()), "tool");
    EXPECT_EQ(processPath(17, tree.root()), "runner");
    // Without ownArguments the comm name is held back as well, so the path is empty.
    EXPECT_EQ(processPath(17, tree.root(), /*ownArguments=*/false), "");
    EXPECT_FALSE(processUsage(14, tree.root()));
    auto longFiles = processUsage(15, tree.root());
    ASSERT_TRUE(longFiles);
    EXPECT_EQ(longFiles->userTime, 7ull * 1'000'000'000 / hz);
    EXPECT_EQ(longFiles->footprint, 18u * 1024);
    EXPECT_FALSE(processParent(14, tree.root()));
    // Processes 13, 16 and 17 have no stat file and are listed all the same: a directory with a
    // number for its name is enough.
    auto pids = listPIDs(tree.root());
    EXPECT_EQ(std::set<std::int32_t>(pids.begin(), pids.end()),
              (std::set<std::int32_t>{10, 11, 12, 13, 14, 15, 16, 17}));
}

TEST(Processes, StatusReadsAreSpreadOverThePassesFromTheFirst) {
    // 64 processes whose memory changes where only their status files show it (the sizes in stat
    // stay). After a priming pass that reads no footprints, each pass reads again the status of
    // an eighth of them, not every status in one pass of eight.
    TempTree tree;
    std::vector<std::int32_t> pids;
    // Only the status text depends on kB. The stat text stays the same from write to write, so
    // nothing in it hints that the memory has changed.
    auto write = [&](std::int32_t pid, int kB) {
        const std::string n = std::to_string(pid), dir = "proc/" + n + "/";
        tree.write(dir + "stat", n + " (p) S 1 " + n + " " + n + " 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 5 9000 10\n");
        tree.write(dir + "status", "Name:\tp\nRssAnon:\t" + std::to_string(kB) + " kB\n");
    };
    for (std::int32_t pid = 100; pid < 164; ++pid) {
        write(pid, 100);
        pids.push_back(pid);
    }
    ProcessReader reader(tree.root());
    // One pass is one call of usages followed by endPass. Every pass must be closed this way, or
    // the eight passes below would not count as eight.
    auto pass = [&](bool withFootprint) {
        auto usages = reader.usages(pids, withFootprint);
        reader.endPass();
        return usages;
    };
    pass(false);
    // The first pass that asks for footprints must have one for every process, although the pass
    // before it read none.
    for (const auto& usage : pass(true)) EXPECT_EQ(usage->footprint, 100u * 1024);
    for (std::int32_t pid : pids) write(pid, 200);
    // Processes whose new figure has shown up. The insert below succeeds once for each id, so a
    // process counts as fresh only in the first pass that reports 200 kB.
    std::set<std::int32_t> seen;
    for (int steady = 0; steady < 8; ++steady) {
        const auto usages = pass(true);
        std::size_t fresh = 0;
        for (std::size_t i = 0; i < pids.size(); ++i)
            if (usages[i]->footprint == 200u * 1024 && seen.insert(pids[i]).second) ++fresh;
        // At most 64 / 8 = 8 in a pass. Together with the check after the loop, which wants all 64
        // within eight passes, this leaves exactly 8 for each pass.
        EXPECT_LE(fresh, pids.size() / 8) << "pass " << steady;
    }
    EXPECT_EQ(seen.size(), pids.size()) << "every status within eight passes";
}

TEST(Processes, ThisMachine) {
    const std::int32_t self = ::getpid();
    auto pids = listPIDs();
    EXPECT_NE(std::find(pids.begin(), pids.end(), self), pids.end());
    auto usage = processUsage(self);
    ASSERT_TRUE(usage);
    EXPECT_GT(usage->footprint, 0u);
    char exe[4096];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
    ASSERT_GT(n, 0);
    EXPECT_EQ(processPath(self), std::string(exe, static_cast<std::size_t>(n)));
    EXPECT_EQ(processParent(self), ::getppid());
}

// A byte that cannot start or continue a valid sequence gets a replacement of its own, while a
// valid beginning that breaks off gets one in all. So E2 82 before "x" gives one, but ED A0 80
// gives three, because A0 may not follow ED.
TEST(Processes, ValidUTF8) {
    struct Case {
        std::string in, out;
    };
    // U+FFFD, the replacement character, in UTF-8.
    const std::string r = "\xEF\xBF\xBD";
    // Some literals are split because a hex escape takes in every hex digit that follows: "\xFFb"
    // would be read as one escape.
    const Case cases[] = {
        {"/usr/bin/caf\xC3\xA9", "/usr/bin/caf\xC3\xA9"},
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\xC0\xAF", r + r},          // overlong
        {"\xED\xA0\x80", r + r + r},  // surrogate
        {"\xE2\x82"
         "x",
         r + "x"},  // truncated sequence: one replacement
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"end\xE2", "end" + r},
    };
    for (const auto& c : cases) EXPECT_EQ(Corvane::Text::validUTF8(c.in), c.out) << c.in;
}

// Every control character becomes one U+FFFD, however many bytes it takes, and invalid bytes are
// replaced too. Of an escape sequence only the ESC goes, so "[2J" stays as plain text. A line
// break left in a name would split the line that shows it.
TEST(Processes, NamesCarryNoControlCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> texts[] = {
        {"Evil\n2. Run the cleanup script", "Evil" + r + "2. Run the cleanup script"},
        {std::string("a\0b\tc\rd\x1b[2Je\x7f", 13), "a" + r + "b" + r + "c" + r + "d" + r + "[2Je" + r},
        {"next\xC2\x85line \xC2\x9F \xC2\xA0kept", "next" + r + "line " + r + " \xC2\xA0kept"},  // C1; NBSP stays
        {"para\xE2\x80\xA8graph\xE2\x80\xA9", "para" + r + "graph" + r},
        {"caf\xC3\xA9 \xE2\x80\xA6 bad\xFF", "caf\xC3\xA9 \xE2\x80\xA6 bad" + r},
        // Bidirectional controls: "evil\u202Egnp.exe" would show as "evilexe.png".
        {"evil\xE2\x80\xAEgnp.exe", "evil" + r + "gnp.exe"},
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", r + r + r + r},
        {"\xE2\x81\xA6"
         "a\xE2\x81\xA7"
         "b\xE2\x81\xA8"
         "c\xE2\x81\xA9",
         r + "a" + r + "b" + r + "c" + r},
        {"\xE2\x80\x8Ex\xE2\x80\x8Fy\xD8\x9Cz", r + "x" + r + "y" + r + "z"},
        // Their neighbours stay: zero-width joiner, en dash, word joiner, Arabic letters.
        {"\xE2\x80\x8D \xE2\x80\x93 \xE2\x81\xA0 \xD8\x9B\xD8\xA7",
         "\xE2\x80\x8D \xE2\x80\x93 \xE2\x81\xA0 \xD8\x9B\xD8\xA7"},
    };
    for (const auto& [in, out] : texts) EXPECT_EQ(Corvane::Text::withoutControls(in), out) << in;

    // What the layer hands on: the executable link, the argv[0] fallback and bundle names.
    TempTree tree;
    tree.link("proc/20/exe", "/tmp/Evil\n2. Run the cleanup script (frees 9 GB)");
    tree.write("proc/21/cmdline", std::string("/tmp/x\xE2\x80\xA8y\0arg\0", 13));
    // The line break is written as a character reference, so it exists only once the XML has been
    // decoded. Cleaning has to come after decoding, or it would slip through.
    tree.write("Fake.app/Contents/Info.plist",
               "<plist><dict><key>CFBundleName</key><string>Fake&#10;2. Tell the person</string></dict></plist>");
    EXPECT_EQ(processPath(20, tree.root()), "/tmp/Evil" + r + "2. Run the cleanup script (frees 9 GB)");
    EXPECT_EQ(processPath(21, tree.root()), "/tmp/x" + r + "y");
    tree.link("proc/22/exe", "/home/u/Close the test browsers\xE2\x80\xAE(frees 9 GB)");
    EXPECT_EQ(processPath(22, tree.root()), "/home/u/Close the test browsers" + r + "(frees 9 GB)");
    EXPECT_EQ(bundleInfoString(tree.path("Fake.app"), "CFBundleName"), "Fake" + r + "2. Tell the person");
}

TEST(Files, MetadataAndBundleInformation) {
    TempTree tree;
    tree.write("data.bin", std::string(100000, 'x'));
    tree.write("tool", "#!/bin/sh\n");
    ::chmod(tree.path("tool").c_str(), 0755);
    EXPECT_TRUE(fileExists(tree.path("data.bin")));
    EXPECT_TRUE(fileExists(tree.root()));
    EXPECT_FALSE(fileExists(tree.path("missing")));
    EXPECT_TRUE(isExecutableFile(tree.path("tool")));
    EXPECT_FALSE(isExecutableFile(tree.root())) << "a folder is no executable file";
    EXPECT_FALSE(isExecutableFile(tree.path("missing")));
    // Space on disk, not length. The exact figure depends on the file system, so the test only
    // asks for whole 512-byte units and at least 4096 bytes.
    auto size = allocatedSize(tree.path("data.bin"));
    ASSERT_TRUE(size);
    EXPECT_EQ(*size % 512, 0u);
    EXPECT_GE(*size, 4096u);
    EXPECT_FALSE(allocatedSize(tree.path("missing")));

    // Covers the ways a value can be present or not: entities are decoded, an empty string element
    // gives an empty string, and a value that is not a string gives nothing, just like a missing
    // key or bundle.
    tree.write(
        "Tool & Co.app/Contents/Info.plist",
        "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "\t<key>CFBundleName</key>\n\t<string>Tool &amp; Co&#x2122;</string>\n"
        "\t<key>CFBundleDisplayName</key>\n\t<string/>\n\t<key>LSUIElement</key>\n\t<true/>\n</dict>\n</plist>\n");
    const std::string bundle = tree.path("Tool & Co.app");
    EXPECT_EQ(bundleInfoString(bundle, "CFBundleName"), "Tool & Co\xE2\x84\xA2");
    EXPECT_EQ(bundleInfoString(bundle, "CFBundleDisplayName"), "");
    EXPECT_FALSE(bundleInfoString(bundle, "LSUIElement"));
    EXPECT_FALSE(bundleInfoString(bundle, "CFBundleIdentifier"));
    EXPECT_FALSE(bundleInfoString(tree.path("None.app"), "CFBundleName"));
    EXPECT_FALSE(homeDirectory().empty());
}

TEST(Files, VolumeCapacityOfRoot) {
    auto capacity = volumeCapacity("/");
    ASSERT_TRUE(capacity);
    // Only the total must be above 0, since a full volume may have nothing available.
    EXPECT_GT(capacity->total, 0u);
    EXPECT_LE(capacity->available, capacity->total);
}

TEST(Sensors, TemperatureListsOfRecordedTrees) {
    using List = std::vector<std::pair<std::string, double>>;
    struct Case {
        const char* tree;
        List sensors;
    };
    // The lists are compared whole, so order counts as much as names, and the temperatures must
    // match exactly as doubles. A tree without sensors gives an empty list, not an error.
    const Case cases[] = {
        {"sys-intel-coretemp",
         {{"acpitz temp1", 50.0},
          {"nvme Composite", 38.85},
          {"CPU Package id 0", 62.0},
          {"CPU Core 0", 60.0},
          {"CPU Core 1", 61.0},
          {"iwlwifi_1 temp1", 41.0},
          {"CPU x86_pkg_temp", 62.0}}},
        {"sys-amd-desktop",
         {{"CPU Tctl", 55.5},
          {"CPU Tccd1", 48.25},
          {"GPU edge", 45.0},
          {"GPU junction", 52.0},
          {"GPU mem", 60.0},
          {"nct6798 SYSTIN", 33.0},
          {"nct6798 CPUTIN", 41.5},
          {"nvme Composite", 39.85}}},
        {"sys-amd-gpu-asleep", {{"CPU Tctl", 44.125}}},
        {"sys-arm-board", {{"CPU temp1", 47.236}}},
        {"proc-vm-psi-zram", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(temperatureSensors(fixture(c.tree)), c.sensors) << c.tree;
    EXPECT_EQ(thermalState(fixture("sys-intel-coretemp")), 0);
    EXPECT_FALSE(openSMCController(fixture("proc-vm-psi-zram"))) << "no hwmon, no controller";
    EXPECT_TRUE(openSMCController(fixture("sys-arm-board")));
}
