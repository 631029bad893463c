/*
 * Checks the rules that turn one measured snapshot or sensor reading into the figures, texts,
 * widths and alert flags of the measurement views, without loading a view. The helpers build a
 * small machine and its groups; a test changes the fields it cares about, calls a rule and
 * compares what comes back. Much of the work is in tables of cases that sit on either side of a
 * threshold, so a changed comparison or rounding shows up as one named row. Results are read by
 * position, which makes the order of gauges, tiles and slices part of what is checked. The tests
 * share no mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Quendle/views/MeasureRules.h"
#include "tests/support/Bytes.h"

using namespace Quendle;
using namespace Quendle::MeasureRules;
using Corvane::AppGroup;
using Corvane::GroupKind;
using Corvane::Health;
using Corvane::MemoryPressure;
using Corvane::Snapshot;
using Quendle::Symbols::Kind;

namespace {

using TestSupport::GiB;
using TestSupport::MiB;

// 16 GiB, `used` of it active, `free` free; 100 GB disk with 50 GB free.
Snapshot machine(Corvane::Bytes used = 8 * GiB, Corvane::Bytes free = 4 * GiB) {
    // What is not set here keeps the defaults of Snapshot, so the active bytes alone make up the
    // used memory that the tests below expect.
    Snapshot s;
    s.memory.total = 16 * GiB;
    s.memory.active = used;
    s.memory.free = free;
    s.cores = 8;
    s.diskTotal = 100'000'000'000;
    s.diskFree = 50'000'000'000;
    return s;
}

// The name differs from the key, so a rule that returns one in place of the other is caught.
AppGroup group(std::string key, Corvane::Bytes memory, double cpu = 0) {
    return AppGroup(key, "name of " + key, GroupKind::app, std::nullopt, memory, cpu, 1);
}

// Answers no for whatever it is asked; with it the slices below expect the plain "app" symbol,
// whatever is installed on the test machine.
const Visual::Exists nothing = [](const std::string&) { return false; };

}  // namespace

TEST(GaugeRow, SharesValuesAndOrder) {
    Snapshot s = machine(static_cast<Corvane::Bytes>(9.3 * GiB));
    s.cpu.busy = 0.5;
    const auto rings = gaugeRow(s, Health::calm);
    ASSERT_EQ(rings.size(), 3u);
    // The expected share is worked out from the stored bytes, since the cast of 9.3 GiB drops a
    // fraction of a byte and a literal 9.3 / 16 might not compare equal.
    EXPECT_EQ(rings[0].share, double(s.memory.active) / double(16 * GiB));
    EXPECT_EQ(rings[0].value, "9.3 of 16 GB");
    EXPECT_EQ(rings[1], (Ring{"CPU", 0.5, "8 cores", false}));
    EXPECT_EQ(rings[2], (Ring{"Disk", 0.5, "50 GB free", false}));
    // 9.3 / 16 is 0.581, read out as 58%.
    EXPECT_EQ(ringAccessibility(rings[0]), "Memory 58% used, 9.3 of 16 GB");
}

TEST(GaugeRow, UsedMemoryWordsTheUnitOnce) {
    // Memory from 10 GB up is worded whole, so 12.3 GB of 16 reads "12 of 16 GB".
    EXPECT_EQ(usedOfTotal(static_cast<Corvane::Bytes>(12.3 * GiB), 16 * GiB), "12 of 16 GB");
    // Below 10 GB one decimal is kept.
    EXPECT_EQ(usedOfTotal(static_cast<Corvane::Bytes>(9.3 * GiB), 16 * GiB), "9.3 of 16 GB");
    EXPECT_EQ(usedOfTotal(512 * MiB, 16 * GiB), "512 of 16 GB");
    EXPECT_EQ(usedOfTotal(0, 16 * GiB), "0 of 16 GB");
}

TEST(GaugeRow, AlertsAtTheirThresholds) {
    struct Case {
        const char* what;
        MemoryPressure pressure;
        Corvane::Bytes free, total;
        double busy;
        Corvane::Bytes diskFree;
        // Empty stands for a machine without a verdict; the "no health" row expects this not to
        // count as struggling.
        std::optional<Health> health;
        bool memory, cpu, disk;
    };
    // 1% truncates to 171,798,691 bytes. For 2% the division gives 343,597,383, a fraction short
    // of the true value, so the added byte puts the case just above the limit instead of just
    // below it.
    const Corvane::Bytes onePercent = 16 * GiB / 100, twoPercent = 16 * GiB / 50 + 1;  // just at 2 %
    // Critical pressure alerts the memory gauge even when calm; otherwise it takes a struggling
    // machine with less than 2% free. The CPU gauge needs struggling as well and a load above 0.9,
    // with 0.9 itself still quiet. The disk gauge ignores health and alerts below 5,000,000,000
    // bytes.
    const Case cases[] = {
        {"critical pressure, calm", MemoryPressure::critical, 4 * GiB, 16 * GiB, 0.1, 50'000'000'000, Health::calm,
         true, false, false},
        {"1% free, busy", MemoryPressure::warning, onePercent, 16 * GiB, 0.1, 50'000'000'000, Health::busy, false,
         false, false},
        {"1% free, struggling", MemoryPressure::warning, onePercent, 16 * GiB, 0.1, 50'000'000'000, Health::struggling,
         true, false, false},
        {"2% free, struggling", MemoryPressure::warning, twoPercent, 16 * GiB, 0.1, 50'000'000'000, Health::struggling,
         false, false, false},
        {"1% free, no health", MemoryPressure::warning, onePercent, 16 * GiB, 0.1, 50'000'000'000, std::nullopt, false,
         false, false},
        {"total 0, struggling", MemoryPressure::normal, 0, 0, 0.1, 50'000'000'000, Health::struggling, true, false,
         false},
        {"total 0, calm", MemoryPressure::normal, 0, 0, 0.1, 50'000'000'000, Health::calm, false, false, false},
        {"cpu 0.95, busy", MemoryPressure::normal, 4 * GiB, 16 * GiB, 0.95, 50'000'000'000, Health::busy, false, false,
         false},
        {"cpu 0.95, struggling", MemoryPressure::normal, 4 * GiB, 16 * GiB, 0.95, 50'000'000'000, Health::struggling,
         false, true, false},
        {"cpu 0.9, struggling", MemoryPressure::normal, 4 * GiB, 16 * GiB, 0.9, 50'000'000'000, Health::struggling,
         false, false, false},
        {"disk one byte short", MemoryPressure::normal, 4 * GiB, 16 * GiB, 0.1, 4'999'999'999, Health::calm, false,
         false, true},
        {"disk at 5 GB", MemoryPressure::normal, 4 * GiB, 16 * GiB, 0.1, 5'000'000'000, Health::calm, false, false,
         false},
    };
    for (const auto& c : cases) {
        Snapshot s = machine(4 * GiB, c.free);
        // Set after machine(), which fixes the total at 16 GiB. In the rows with total 0 the free
        // share becomes 0 / 1 = 0, which is under 2%.
        s.memory.total = c.total;
        s.pressure = c.pressure;
        s.cpu.busy = c.busy;
        s.diskFree = c.diskFree;
        const auto rings = gaugeRow(s, c.health);
        EXPECT_EQ(rings[0].alert, c.memory) << c.what;
        EXPECT_EQ(rings[1].alert, c.cpu) << c.what;
        EXPECT_EQ(rings[2].alert, c.disk) << c.what;
    }
}

TEST(GaugeRow, ZeroTotalsDivideByOne) {
    Snapshot s = machine(3, 0);
    s.memory.total = 0;
    s.diskTotal = 0;
    s.diskFree = 0;
    const auto rings = gaugeRow(s, std::nullopt);
    // 3 bytes over a total taken as 1 give 3.0: the share itself is not clamped.
    EXPECT_EQ(rings[0].share, 3.0);
    // With nothing free of a total taken as 1, the disk counts as full: 1 - 0 / 1 = 1.0.
    EXPECT_EQ(rings[2].share, 1.0);
}

TEST(Ring, ArcIsClampedWhileTheTextIsNot) {
    // The arc stays within 0.02 and 1, so an idle gauge still shows a sliver. NaN needs care
    // because its comparisons are false; it must end at the lower bound.
    EXPECT_EQ(ringArc(0), 0.02);
    EXPECT_EQ(ringArc(0.5), 0.5);
    EXPECT_EQ(ringArc(1.3), 1.0);
    EXPECT_EQ(ringArc(-1), 0.02);
    EXPECT_EQ(ringArc(std::nan("")), 0.02);
    EXPECT_EQ(ringAccessibility({"CPU", 1.3, "8 cores", false}), "CPU 130% used, 8 cores");
}

TEST(MemoryBar, Slices) {
    // All groups empty: only the rest of used memory.
    Snapshot s = machine(8 * GiB);
    // Groups of 0 bytes give no slices, so the rest is the whole 8 GiB in use.
    s.groups = {group("a", 0), group("b", 0)};
    auto out = slices(s, nothing);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (Slice{"other", "Everything else", 8 * GiB, std::nullopt, "square.stack"}));

    // Four groups covering all used memory (or more): no rest.
    s.groups = {group("a", 3 * GiB), group("b", 2 * GiB), group("c", 2 * GiB), group("d", 2 * GiB), group("e", GiB)};
    // The first four sum to 3 + 2 + 2 + 2 = 9 GiB, more than the 8 GiB in use. The rest must then
    // be left out, not come out negative or wrapped around. The fifth group gets no slice of its
    // own.
    out = slices(s, nothing);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[3].id, "d");

    // A group with no memory is skipped and the next takes its place; the rest follows.
    s.groups = {group("a", 3 * GiB), group("zero", 0), group("b", GiB),
                group("c", GiB),     group("d", GiB),  group("e", GiB)};
    out = slices(s, nothing);
    // Asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[1].id, "b");
    EXPECT_EQ(out[3].id, "d");
    EXPECT_EQ(out[4].id, "other");
    // 8 GiB in use less 3 + 1 + 1 + 1 for the four slices leaves 2 GiB, which takes in group e.
    EXPECT_EQ(out[4].bytes, 2 * GiB);
    EXPECT_EQ(out[0].symbol, "app");
}

TEST(MemoryBar, OpacityAndSegmentWidth) {
    // Shades fall with the place of the slice; from the fifth place on they stay at 0.2, so an
    // index past the list is still valid.
    const double opacities[] = {0.9, 0.65, 0.45, 0.32, 0.2, 0.2, 0.2};
    for (std::size_t i = 0; i < std::size(opacities); ++i) EXPECT_EQ(sliceOpacity(i), opacities[i]) << i;
    // The width is max(bytes * width / total - 2, 2). Here 1,000,000 * 300 / 16 GiB is about 0.02,
    // so the minimum of 2 holds.
    EXPECT_EQ(segmentWidth(1'000'000, 300, 16 * GiB), 2);  // 1 MB on 16 GB
    // Half of 300 is 150, less 2.
    EXPECT_EQ(segmentWidth(8 * GiB, 300, 16 * GiB), 148);
    EXPECT_EQ(segmentWidth(16 * GiB, 300, 16 * GiB), 298);
    // 3 * 10 / 1 - 2 = 28: the result may exceed the width given, since nothing here caps it.
    EXPECT_EQ(segmentWidth(3, 10, 0), 28);  // a total of 0 counts as 1
}

TEST(ShareBar, Fill) {
    // The fill is held between 4 and the bar's width: a share of 0.01 would be 2 and is raised to
    // 4, a share of 2 would be 400 and is cut to 200. NaN and negative shares give the minimum.
    EXPECT_EQ(shareBarFill(0, 200), 4);
    EXPECT_EQ(shareBarFill(0.5, 200), 100);
    EXPECT_EQ(shareBarFill(2, 200), 200);
    EXPECT_EQ(shareBarFill(std::nan(""), 200), 4);
    EXPECT_EQ(shareBarFill(-0.5, 200), 4);
    EXPECT_EQ(shareBarFill(0.01, 200), 4);
}

TEST(DetailsToggle, Texts) {
    // The title names what a click will do, the state what is on show now, so the same flag gives
    // "Hide" here and "Shown" below.
    EXPECT_EQ(detailsTitle(true), "Hide measurements");
    EXPECT_EQ(detailsTitle(false), "Show measurements");
    EXPECT_EQ(detailsState(true), "Shown");
    EXPECT_EQ(detailsState(false), "Hidden");
}

TEST(Vitals, TheEightTiles) {
    // 325 MiB is about 1.98% of 16 GiB, yet the free tile below expects no alert even though
    // severe is passed: unlike the gauge, this tile does not go by the free share.
    Snapshot s = machine(static_cast<Corvane::Bytes>(9.3 * GiB), 325 * MiB);
    s.memory.fileBacked = 3 * GiB;
    s.memory.compressed = 0;
    // 4396 / 1024 is 4.29, worded "4.3 GB".
    s.swap.used = 4396 * MiB;
    // The first figure is the busy share and the last the system's, worded as "45% is macOS
    // itself".
    s.cpu = {0.86, 0.41, 0.45};
    s.load.one = 2.5;
    s.cores = 10;
    // 12 days of 86,400 seconds.
    s.uptime = 1'036'800;
    // Disk sizes are worded in powers of 1000, memory in powers of 1024, so 38,000,000,000 bytes
    // read as 38 GB.
    s.diskFree = 38'000'000'000;
    s.diskTotal = 494'000'000'000;
    s.pressure = MemoryPressure::warning;
    s.thermal = Corvane::Thermal::fair;
    const std::vector<Tile> expected = {
        {Kind::memoryUsed, "Memory used", "9.3 of 16 GB", "3 GB is file cache, 0 MB compressed", false},
        {Kind::memoryFree, "Memory free", "325 MB", "Pressure high", false},
        {Kind::swap, "Swap", "4.3 GB", "Memory kept on disk", false},
        {Kind::cpuBusy, "CPU busy", "86%", "45% is macOS itself", false},
        {Kind::load, "Load", "2.5", "of 10 cores", false},
        {Kind::temperature, "Temperature", "Warm", "As macOS reports it", false},
        {Kind::diskFree, "Disk free", "38 GB", "of 494 GB", false},
        {Kind::onFor, "On for", "12 days", "Since the last restart", false},
    };
    EXPECT_EQ(vitals(s, true), expected);
}

TEST(Vitals, AlertsAtTheirThresholds) {
    struct Case {
        const char* what;
        MemoryPressure pressure;
        bool severe;
        Corvane::Thermal thermal;
        Corvane::Bytes disk;
        const char* temperature;
        bool freeAlert, heatAlert, diskAlert;
    };
    using T = Corvane::Thermal;
    // The free tile needs critical pressure and severe together, where the memory gauge alerts on
    // critical pressure alone. Heat alerts at critical, not yet at serious, and the disk below
    // 5,000,000,000 bytes.
    const Case cases[] = {
        {"critical, not severe", MemoryPressure::critical, false, T::nominal, 5'000'000'000, "Normal", false, false,
         false},
        {"critical, severe", MemoryPressure::critical, true, T::nominal, 5'000'000'000, "Normal", true, false, false},
        {"warning, severe", MemoryPressure::warning, true, T::serious, 5'000'000'000, "Hot", false, false, false},
        {"very hot", MemoryPressure::normal, false, T::critical, 5'000'000'000, "Very hot", false, true, false},
        {"disk one byte short", MemoryPressure::normal, false, T::fair, 4'999'999'999, "Warm", false, false, true},
    };
    for (const auto& c : cases) {
        Snapshot s = machine();
        s.pressure = c.pressure;
        s.thermal = c.thermal;
        s.diskFree = c.disk;
        const auto tiles = vitals(s, c.severe);
        // Places 1, 5 and 6 are memory free, temperature and disk free, in the order fixed by the
        // test of the eight tiles.
        EXPECT_EQ(tiles[1].alert, c.freeAlert) << c.what;
        EXPECT_EQ(tiles[5].value, c.temperature) << c.what;
        EXPECT_EQ(tiles[5].alert, c.heatAlert) << c.what;
        EXPECT_EQ(tiles[6].alert, c.diskAlert) << c.what;
    }
    Snapshot s = machine();
    s.pressure = MemoryPressure::critical;
    // The text follows the pressure even where the alert is held back.
    EXPECT_EQ(vitals(s, false)[1].sub, "Pressure critical");
}

TEST(TopUsers, FiveUnfeaturedGroupsWithMemoryInOrder) {
    Snapshot s = machine();
    // g2 and g6 are featured and g5 has no memory, so five rows are filled by g1, g3, g4, g7 and
    // g8, and g9 falls off the end. The CPU shares of g3 and g4 lie on either side of the 5% from
    // which the figure is shown.
    s.groups = {group("g1", 9 * GiB, 0.3),  group("g2", 8 * GiB), group("g3", 7 * GiB, 0.049),
                group("g4", 6 * GiB, 0.05), group("g5", 0),       group("g6", 5 * GiB),
                group("g7", 4 * GiB),       group("g8", 3 * GiB), group("g9", 900 * MiB)};
    // A featured key that matches no group is ignored.
    const auto rows = topUsers(s, {"g2", "g6", "not-a-group"}, nothing);
    std::vector<std::string> keys;
    for (const auto& r : rows) keys.push_back(r.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"g1", "g3", "g4", "g7", "g8"}));
    EXPECT_EQ(rows[0].cpu, "30% CPU");
    EXPECT_EQ(rows[1].cpu, "");
    EXPECT_EQ(rows[2].cpu, "5% CPU");
    EXPECT_EQ(rows[0].memory, "9 GB");
    EXPECT_EQ(rows[0].name, "name of g1");
    // Each row read as one element: the CPU share only where it is shown.
    EXPECT_EQ(rows[0].accessibility, "name of g1, 30% CPU, 9 GB");
    EXPECT_EQ(rows[1].accessibility, "name of g3, 7 GB");
    EXPECT_TRUE(topUsers(machine(), {}, nothing).empty());
}

TEST(LiveExtras, NetworkAndTemperatureTiles) {
    const auto measuring = networkTiles(std::nullopt);
    // Without a rate both tiles are still there, with a word in place of the figure.
    EXPECT_EQ(measuring, (std::vector<Tile>{{Kind::download, "Download", "Measuring", "Right now", false},
                                            {Kind::upload, "Upload", "Measuring", "Right now", false}}));
    // Rates are worded in powers of 1000: 2,400,000 bytes a second read as 2.4 MB/s.
    const auto rate = networkTiles(Corvane::NetRate{2'400'000, 180'000});
    EXPECT_EQ(rate[0].value, "2.4 MB/s");
    EXPECT_EQ(rate[1].value, "180 KB/s");

    Corvane::SensorReading r;
    // With neither temperature there are no tiles; one reading brings both, and the one without a
    // value says "Not reported".
    EXPECT_TRUE(temperatureTiles(r).empty());
    r.gpu = 61;
    auto tiles = temperatureTiles(r);
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0], (Tile{Kind::cpuTemperature, "CPU temperature", "Not reported", "The hottest core", false}));
    EXPECT_EQ(tiles[1], (Tile{Kind::gpuTemperature, "GPU temperature", "61°C", "The hottest sensor", false}));
    // The CPU alert starts at 95 degrees inclusive.
    for (auto [cpu, alert] : {std::pair{95.0, true}, {94.9, false}}) {
        r.cpu = cpu;
        EXPECT_EQ(temperatureTiles(r)[0].alert, alert) << cpu;
    }
}

TEST(LiveExtras, FanNames) {
    // A lone fan has no side. With more, the first two are left and right, and later ones are
    // numbered from 1: index 2 is "Fan 3".
    EXPECT_EQ(fanName(0, 1), "Fan");
    EXPECT_EQ(fanName(0, 2), "Left fan");
    EXPECT_EQ(fanName(1, 2), "Right fan");
    EXPECT_EQ(fanName(0, 3), "Left fan");
    EXPECT_EQ(fanName(1, 3), "Right fan");
    EXPECT_EQ(fanName(2, 3), "Fan 3");
}

TEST(LiveExtras, FanCards) {
    struct Case {
        double rpm, min, max;
        double share;
        const char* speed;
        const char* caption;
    };
    const char* hot = "Close to full speed. Your Mac is working to stay cool.";
    // The share is (rpm - min) / (max - min), held between 0 and 1, and 0 where the range is
    // empty. The caption changes above 0.8: 4640 gives 3440 / 4300 = 0.8 and keeps the percentage.
    // Halves round away from zero, so 1234.5 becomes 1235 and -1234.5 becomes -1235. A speed that
    // does not fit a signed 64-bit integer gives an empty text: 2^63 does not fit, while -2^63 and
    // the double just below 2^63, 1024 less, do.
    const Case cases[] = {
        {4900, 1200, 5500, (4900.0 - 1200) / 4300, "4900 rpm", hot},  // ratio about 0.86
        {4640, 1200, 5500, 0.8, "4640 rpm", "80% of full speed"},     // exactly 0.8
        {1234.5, 1000, 6000, 0.0469, "1235 rpm", "5% of full speed"},
        {-1234.5, 0, 0, 0, "-1235 rpm", "0% of full speed"},
        {3000, 2000, 2000, 0, "3000 rpm", "0% of full speed"},  // no range
        {800, 1200, 6000, 0, "800 rpm", "0% of full speed"},
        {7000, 1200, 6000, 1, "7000 rpm", hot},
        {std::nan(""), 1200, 6000, 0, "", "0% of full speed"},
        {std::numeric_limits<double>::infinity(), 1200, 6000, 1, "", hot},
        {1e19, 1200, 6000, 1, "", hot},
        {std::ldexp(1.0, 63), 0, 0, 0, "", "0% of full speed"},                           // 2^63 itself is out of range
        {9.2233720368547748e18, 0, 0, 0, "9223372036854774784 rpm", "0% of full speed"},  // the largest below
        {-9.2233720368547758e18, 0, 0, 0, "-9223372036854775808 rpm", "0% of full speed"},
    };
    for (const auto& c : cases) {
        Corvane::SensorReading r;
        r.fans = {{c.rpm, c.min, c.max}};
        const auto cards = fanCards(r);
        ASSERT_EQ(cards.size(), 1u);
        EXPECT_EQ(cards[0].name, "Fan");
        // Compared with a tolerance because the share comes from a floating-point division.
        EXPECT_NEAR(cards[0].share, c.share, 1e-4) << c.rpm;
        EXPECT_EQ(cards[0].speed, c.speed) << c.rpm;
        EXPECT_EQ(cards[0].caption, c.caption) << c.rpm;
    }
    EXPECT_TRUE(fanCards({}).empty());
}
