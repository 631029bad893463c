/*
 * Checks the parsers that turn the text output of system tools and raw counters into typed values.
 * Each is a plain function from input to result, so the tests share no state beyond the fixture
 * files. They differ in how they treat bad input: the simulator list is dropped as a whole, Docker
 * statistics lose just the bad line, and virtual memory, swap and size texts give an absent
 * result. Oversized and malformed texts are included to show that parsing ends normally.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Corvane/Parse.h"

using namespace Corvane;

namespace {

// Opened in binary mode so that the bytes reach the parser as recorded. A missing file gives an
// empty string and no error here, so it shows up later as a failed comparison.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(QUENDLE_FIXTURES) + "/parse/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(ParseMemory, PagesTimesPageSize) {
    // Ten different counts, so that two swapped fields cannot go unnoticed.
    VMCounts pages{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    MemoryStats m = Parse::memory(pages, 16384, 17179869184ull);
    EXPECT_EQ(m, (MemoryStats{17179869184ull, 16384, 2 * 16384, 3 * 16384, 4 * 16384, 5 * 16384, 6 * 16384, 7 * 16384,
                              8 * 16384, 9 * 16384, 10 * 16384}));
    // Half of the 64-bit range times 4096 does not fit. The result must stop at UINT64_MAX, as a
    // wrapped product would look like a small, believable amount.
    pages.active = UINT64_MAX / 2;
    EXPECT_EQ(Parse::memory(pages, 4096, 0).active, UINT64_MAX);
}

TEST(ParseSimulators, BootedDevicesSortedByRuntimeThenName) {
    auto devices = Parse::bootedSimulators(fixture("simctl-booted.json"));
    EXPECT_EQ(devices, (std::vector<SimDevice>{
                           {"iPhone 15", "0B9D8E7F-6A5B-4C3D-2E1F-0A9B8C7D6E5F", "iOS 17.5"},
                           {"iPhone 16", "7A1C0F5E-2B3D-4C4E-9F60-1A2B3C4D5E6F", "iOS 18.0"},
                       }));

    // A state that is null or left out is accepted, unlike the number in the failure cases below.
    // Within one runtime a name sorts before a longer one that begins with it, hence "iPhone 15"
    // before "iPhone 15 Pro".
    auto sameRuntime = Parse::bootedSimulators(R"({"devices":{"r.iOS-17-2":[
        {"name":"iPhone 15 Pro","udid":"b","state":null},{"name":"iPad","udid":"a"},{"name":"iPhone 15","udid":"c"}]}})");
    // The size is asserted first because the lines below index into the vector.
    ASSERT_EQ(sameRuntime.size(), 3u);
    EXPECT_EQ(sameRuntime[0].name, "iPad");
    EXPECT_EQ(sameRuntime[1].name, "iPhone 15");
    EXPECT_EQ(sameRuntime[2].name, "iPhone 15 Pro");

    // Order by Unicode scalar values: "Émile" (U+00C9) comes after "Zed".
    auto accented = Parse::bootedSimulators(
        R"({"devices":{"r.iOS-17-2":[{"name":"\u00c9mile","udid":"1"},{"name":"Zed","udid":"2"}]}})");
    ASSERT_EQ(accented.size(), 2u);
    EXPECT_EQ(accented[0].name, "Zed");
    EXPECT_EQ(accented[1].name, "\u00c9mile");
}

TEST(ParseSimulators, AnyDecodingFailureGivesNothing) {
    // The first text holds a complete device A next to a B without udid, and the result must still
    // be empty: a partial list is not allowed.
    const char* bad[] = {
        R"({"devices":{"r.iOS-17-2":[{"name":"A","udid":"1","state":"Booted"},{"name":"B","state":"Booted"}]}})",
        R"({"devices":{"r.iOS-17-2":[{"name":"A","udid":1}]}})",
        R"({"devices":{"r.iOS-17-2":[{"name":"A","udid":"1","state":3}]}})",
        R"({"devices":{"r.iOS-17-2":{"name":"A","udid":"1"}}})",
        R"({"devices":{"r.iOS-17-2":["A"]}})",
        R"({"devices":[]})",
        R"({"runtimes":{}})",
        R"([{"devices":{}}])",
        R"({"devices":{"r.iOS-17-2":[{"name":"A","udid":"1")",         // truncated
        "{\"devices\":{\"r\":[{\"name\":\"\xff\",\"udid\":\"1\"}]}}",  // not UTF-8
        "",
        "not json",
    };
    for (const char* text : bad) EXPECT_TRUE(Parse::bootedSimulators(text).empty()) << text;
    EXPECT_TRUE(Parse::bootedSimulators(R"({"devices":{}})").empty());

    // 100,000 open brackets would exhaust the stack of a parser that recurses without a depth
    // limit.
    std::string deep(100000, '[');
    EXPECT_TRUE(Parse::bootedSimulators(deep).empty());
}

TEST(ParseSimulators, PrettyRuntime) {
    // What follows the last dot is split at the dashes and empty pieces are dropped; the first
    // piece is the name and the rest are joined with dots. So "x.--iOS--17--" leaves "iOS" and
    // "17" and gives "iOS 17". When no piece is left, as with "a.-", the whole input comes back
    // unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"com.apple.CoreSimulator.SimRuntime.iOS-17-2", "iOS 17.2"},
        {"watchOS-11-0", "watchOS 11.0"},
        {"a.b.tvOS-18", "tvOS 18"},
        {"com.apple.CoreSimulator.SimRuntime.xrOS-2-1-1", "xrOS 2.1.1"},
        {"x.--iOS--17--", "iOS 17"},
        {"iOS", "iOS"},
        {"", ""},
        {"...", "..."},
        {"a.-", "a.-"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(Parse::prettyRuntime(in), out) << in;
}

TEST(ParseDocker, Sizes) {
    // Units are exact and case-sensitive, with powers of 1000 for kB and 1024 for KiB. Fractions
    // of a byte are cut off, not rounded: 7.7 GiB is 8267812044.8 bytes and gives 8267812044.
    // 16777216TiB is 2^24 times 2^40, exactly 2^64, the first value that no longer fits.
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"100kB", 100000},
        {"100KB", 100000},
        {"100KiB", 102400},
        {"1.5GiB", 1610612736},
        {"512MiB", 536870912},
        {"  7.7GiB\t", 8267812044},
        {"2.5TB", 2500000000000},
        {"1TiB", 1099511627776},
        {"0B", 0},
        {"0.5B", 0},
        {".5kB", 500},
        {"3.kB", 3000},
        {"+2B", 2},
        {"1.5 GiB", std::nullopt},
        {"12", std::nullopt},
        {"3PB", std::nullopt},
        {"1.5gib", std::nullopt},
        {"--", std::nullopt},
        {"", std::nullopt},
        {"GiB", std::nullopt},
        {"1.2.3MB", std::nullopt},
        {"-1GB", std::nullopt},
        {"-0.5B", 0},  // truncated toward zero first: 0 is held
        {"1e3B", std::nullopt},
        {"20000000TB", std::nullopt},  // 2^64 or more
        {"16777216TiB", std::nullopt},
        {"1µB", std::nullopt},
        {"1\xff"
         "B",
         std::nullopt},
    };
    for (auto [text, bytes] : cases) EXPECT_EQ(Parse::dockerSize(text), bytes) << text;

    // 400 nines are beyond the range of a double, so the value must be absent and not a clamped
    // maximum.
    std::string huge(400, '9');
    EXPECT_EQ(Parse::dockerSize(huge + "B"), std::nullopt);
    // The opposite end: a number too small for a double reads as 0 and is not treated as a
    // failure.
    EXPECT_EQ(Parse::dockerSize("0." + std::string(400, '0') + "1GB"), 0u);
}

TEST(ParseDocker, StatsLines) {
    EXPECT_EQ(Parse::dockerStats(fixture("docker-stats.txt")),
              (std::vector<DockerContainer>{{"postgres", 1610612736}, {"stopped-job", 0}}));

    // Blank lines, a carriage return before the newline and a last line without a newline are all
    // tolerated. An unreadable amount is treated differently from a missing one: container b has
    // nothing before the slash and is kept with 0, while c has no MemUsage and is left out.
    const std::string text =
        "{\"Name\":\"a\",\"MemUsage\":\"0B / 0B\"}\n\n"
        "{\"Name\":\"b\",\"MemUsage\":\"/\"}\r\n"
        "{\"Name\":\"c\"}\n"                                 // no MemUsage: skipped
        "{\"Name\":7,\"MemUsage\":\"1B / 2B\"}\n"            // wrong type: skipped
        "{\"Name\":\"\xff\",\"MemUsage\":\"1B / 2B\"}\n"     // not UTF-8: skipped
        "[\"Name\",\"MemUsage\"]\n"                          // not an object: skipped
        "{\"Name\":\"d\",\"MemUsage\":\"12.5MiB / 1GiB\"\n"  // truncated: skipped
        "{\"Name\":\"e\",\"MemUsage\":\"12.5MiB / 1GiB\",\"Extra\":{}}";
    // The amount before the slash is the one used: 12.5 MiB is 13107200 bytes, and the 1 GiB after
    // it is ignored.
    EXPECT_EQ(Parse::dockerStats(text), (std::vector<DockerContainer>{{"a", 0}, {"b", 0}, {"e", 13107200}}));
    EXPECT_TRUE(Parse::dockerStats("").empty());
    // A single line of a million braces must be skipped like any other unreadable line.
    EXPECT_TRUE(Parse::dockerStats(std::string(1 << 20, '{')).empty());
}

TEST(ParseVMStat, RecordedOutput) {
    auto result = Parse::vmStat(fixture("vm_stat.txt"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->pageSize, 16384u);
    EXPECT_EQ(result->counts, (VMCounts{12345, 245678, 234567, 4321, 123456, 111111, 345678, 5432, 285480, 198765}));
}

TEST(ParseVMStat, EntriesAndFailures) {
    auto minimal = Parse::vmStat("Mach Virtual Memory Statistics: (page size of 16384 bytes)\nPages free: 1000.\n");
    ASSERT_TRUE(minimal);
    // Entries that the text does not mention stay 0; the page size and "Pages free" are the two
    // that must be there.
    EXPECT_EQ(*minimal, (Parse::VMStat{16384, VMCounts{1000, 0, 0, 0, 0, 0, 0, 0, 0, 0}}));

    // A later line overwrites; unreadable values and lines without two pieces are skipped; quotes go.
    auto later = Parse::vmStat(
        "(page size of 4096 bytes)\n\"Pages free\": 5.\nPages free: 7.\nPages active: lots\nPages active\n"
        "Pages wired down:\t 9 \n:Pages inactive: 11.\nPages speculative::3\n");
    // Asserted because the checks below dereference the result.
    ASSERT_TRUE(later);
    EXPECT_EQ(later->pageSize, 4096u);
    EXPECT_EQ(later->counts.free, 7u);
    EXPECT_EQ(later->counts.active, 0u);
    // The tab and spaces around the 9 are trimmed, and the full stop that ends the other values is
    // optional.
    EXPECT_EQ(later->counts.wired, 9u);
    EXPECT_EQ(later->counts.inactive, 11u);
    EXPECT_EQ(later->counts.speculative, 0u);  // the value ":3" does not read

    // Each text breaks one of the two required parts. 18446744073709551616 is 2^64, one more than
    // a 64-bit count can hold.
    const char* absent[] = {
        "Pages free: 1000.\n",                                              // no page size
        "Mach Virtual Memory Statistics: (page size of 16384 bytes)\n",     // no "Pages free"
        "(page size of 0 bytes)\nPages free: 1.\n",                         // page size 0
        "(page size of 99999999999999999999 bytes)\nPages free: 1.\n",      // does not fit
        "(page size of 16384  bytes)\nPages free: 1.\n",                    // not the phrase
        "(page size of 16384 bytes)\nPages free: -1.\n",                    // negative count
        "(page size of 16384 bytes)\nPages free: 18446744073709551616.\n",  // too large
        "",
    };
    for (const char* text : absent) EXPECT_EQ(Parse::vmStat(text), std::nullopt) << text;

    // The first "page size of" is not followed by a number, so the search has to go on to the
    // second one instead of giving up.
    auto second = Parse::vmStat("page size of x bytes, page size of 8192 bytes\nPages free: 2\n");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->pageSize, 8192u);

    // A key of a million letters with a value of a million digits fits no known entry and no
    // integer. It must leave the count read before it as it was.
    std::string longLine = "(page size of 4096 bytes)\nPages free: 1.\n" + std::string(1 << 20, 'x') + ":" +
                           std::string(1 << 20, '1') + "\n";
    EXPECT_EQ(Parse::vmStat(longLine)->counts.free, 1u);
}

TEST(ParseSwap, Amounts) {
    auto swap = Parse::swapUsage("total = 2048.00M  used = 1536.25M  free = 511.75M  (encrypted)");
    ASSERT_TRUE(swap);
    // Units are powers of 1024, and the fraction is kept: 1536.25 times 1048576 is 1610874880.
    EXPECT_EQ(*swap, (SwapStats{2147483648ull, 1610874880ull}));

    EXPECT_EQ(Parse::swapUsage("vm.swapusage: total = 1.00G  used = 0.00M  free = 1024.00M  (encrypted)"),
              (SwapStats{1073741824ull, 0}));
    // Spaces around the equals sign are optional, and a tab serves as well as a space.
    EXPECT_EQ(Parse::swapUsage("total=3K used=\t1T"), (SwapStats{3072, 1099511627776ull}));

    // Both amounts are needed, so one that is missing or unreadable makes the whole result absent,
    // even when the other reads well.
    const char* absent[] = {
        "total = 2048.00M  free = 511.75M",          // no "used"
        "used = 1.00M",                              // no "total"
        "total = 2048.00X  used = 1.00M",            // unit not in the table
        "total = 1.2.3M  used = 1.00M",              // the first match does not read
        "total = 99999999999999999999T  used = 1M",  // too large
        "",
    };
    for (const char* text : absent) EXPECT_EQ(Parse::swapUsage(text), std::nullopt) << text;
}

TEST(ParseCPU, TickDifferences) {
    Parse::CPUTicks a{100, 50, 800, 50};
    Parse::CPUTicks b{200, 100, 900, 100};
    // The four differences are 100, 50, 100 and 50, in total 300. The third is idle time, which
    // leaves 200 busy ticks, split into 150 for user and 50 for system.
    auto s = Parse::cpu(a, b);
    EXPECT_DOUBLE_EQ(s.busy, 200.0 / 300.0);
    EXPECT_DOUBLE_EQ(s.user, 150.0 / 300.0);
    EXPECT_DOUBLE_EQ(s.system, 50.0 / 300.0);

    // Equal readings have a total difference of 0, which must give zeros and not a division by
    // zero.
    EXPECT_EQ(Parse::cpu(a, a), (CPUStats{0, 0, 0}));

    // Going from 100 to 10 in unsigned arithmetic gives a huge difference, while the other three
    // are 0. User time therefore takes almost the whole share, and busy must still not exceed 1.
    Parse::CPUTicks wrapped{10, 50, 800, 50};  // user went backwards: a wrapped counter
    auto w = Parse::cpu(a, wrapped);
    EXPECT_GT(w.user, 0.99);
    EXPECT_LE(w.busy, 1.0);
}
