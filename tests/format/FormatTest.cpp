/*
 * Checks the short texts that the Format functions make from byte counts, shares, loads,
 * durations, counts, speeds and temperatures. Each test fills a table with computed texts beside
 * the expected ones, and one helper compares them row by row. The texts are computed while the
 * table is being built, not when it is compared; the locale test depends on this, since it builds
 * its table under a comma locale and compares it after that block has ended. The first table holds
 * ordinary values, the second the edges where a unit, a rounding or a plural changes.
 */
#include <gtest/gtest.h>

#include "../platform/CommaLocale.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "Corvane/Format.h"
#include "tests/support/Bytes.h"

using namespace Corvane;

namespace {

// `call` is just the label shown on a failure; it is not run, so it has to be kept in step with
// the call next to it.
struct Case {
    const char* call;
    std::string text;
    const char* expected;
};

void expectAll(const std::vector<Case>& cases) {
    // A wrong row does not stop the loop, so one run shows every row that differs.
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected) << c.call;
}

using TestSupport::GiB;
using TestSupport::MiB;

}  // namespace

// The unit is chosen from the byte count before rounding: 1073741823 bytes is just under 1 GiB,
// stays in MB and rounds to "1024 MB". Anything under 1 MiB is "0 MB", although 1048575 would
// round to 1. Uptime is cut down instead of rounded, so 7199 s is "1 hour". A trailing ".0" is
// dropped in memory, disk and load, so a load of 3.0 gives "3".
TEST(Format, WorkedValues) {
    expectAll({
        {"memory 0", Format::memory(0), "0 MB"},
        {"memory 1048575", Format::memory(1'048'575), "0 MB"},
        {"memory 1048576", Format::memory(1'048'576), "1 MB"},
        {"memory 536870912", Format::memory(536'870'912), "512 MB"},
        {"memory 1073741823", Format::memory(1'073'741'823), "1024 MB"},
        {"memory 1610612736", Format::memory(1'610'612'736), "1.5 GB"},
        {"memory 2147483648", Format::memory(2'147'483'648), "2 GB"},
        {"memory 10737418240", Format::memory(10'737'418'240), "10 GB"},
        {"memory 17716740096", Format::memory(17'716'740'096), "17 GB"},
        {"disk 0", Format::disk(0), "0 MB"},
        {"disk 500000000", Format::disk(500'000'000), "500 MB"},
        {"disk 1500000000", Format::disk(1'500'000'000), "1.5 GB"},
        {"disk 12400000000", Format::disk(12'400'000'000), "12 GB"},
        {"disk 999600000000", Format::disk(999'600'000'000), "1000 GB"},
        {"disk 2500000000000", Format::disk(2'500'000'000'000), "2.5 TB"},
        {"percent 0.123", Format::percent(0.123), "12%"},
        {"percent 0.125", Format::percent(0.125), "13%"},
        {"percent -0.2", Format::percent(-0.2), "0%"},
        {"percent 1.5", Format::percent(1.5), "150%"},
        {"load 2.345", Format::load(2.345), "2.3"},
        {"load 3.0", Format::load(3.0), "3"},
        {"load 9.96", Format::load(9.96), "10"},
        {"load 12.6", Format::load(12.6), "13"},
        {"uptime 59", Format::uptime(59), "1 min"},
        {"uptime 3599", Format::uptime(3'599), "59 min"},
        {"uptime 7199", Format::uptime(7'199), "1 hour"},
        {"uptime 7200", Format::uptime(7'200), "2 hours"},
        {"uptime 90000", Format::uptime(90'000), "1 day"},
        {"uptime 172800", Format::uptime(172'800), "2 days"},
        {"count 1 container", Format::count(1, "container"), "1 container"},
        {"count 0 container", Format::count(0, "container"), "0 containers"},
        {"count 2 process", Format::count(2, "process", "processes"), "2 processes"},
        {"speed -5", Format::speed(-5), "0 KB/s"},
        {"speed 499", Format::speed(499), "0 KB/s"},
        {"speed 1500", Format::speed(1'500), "2 KB/s"},
        {"speed 2500000", Format::speed(2'500'000), "2.5 MB/s"},
        {"speed 12300000", Format::speed(12'300'000), "12 MB/s"},
        {"speed 1260000000", Format::speed(1'260'000'000), "1.3 GB/s"},
        {"celsius 45.5", Format::celsius(45.5), "46\u00B0C"},
        {"celsius 45.4", Format::celsius(45.4), "45\u00B0C"},
    });
}

// Rounding can carry a value up without changing its form: 9960000000 bytes of disk is 9.96,
// becomes 10.0 and prints as "10 GB". Speed keeps the zero, so 9999999 gives "10.0 MB/s" but
// 10000000 gives "10 MB/s". The largest 64-bit count is just under 2^34 GiB and rounds up to
// 17179869184 GB. A load of -0.04 rounds to zero and loses its sign.
TEST(Format, Boundaries) {
    expectAll({
        // Just under 10 GiB rounds up through the one-decimal form; 10 GiB and more is whole.
        {"memory 10 GiB - 1", Format::memory(10 * GiB - 1), "10 GB"},
        {"memory 9.94 GiB", Format::memory(static_cast<Bytes>(9.94 * GiB)), "9.9 GB"},
        {"memory 1 GiB", Format::memory(GiB), "1 GB"},
        {"memory max", Format::memory(UINT64_MAX), "17179869184 GB"},
        // Disk: 1000 GB switches to TB only from exactly 10^12 bytes.
        {"disk 999999999999", Format::disk(999'999'999'999), "1000 GB"},
        {"disk 10^12", Format::disk(1'000'000'000'000), "1 TB"},
        {"disk 999999999", Format::disk(999'999'999), "1000 MB"},
        {"disk 9960000000", Format::disk(9'960'000'000), "10 GB"},
        // Speed: one decimal below 10^7, none from 10^7, GB/s from 10^9.
        {"speed 9999999", Format::speed(9'999'999), "10.0 MB/s"},
        {"speed 10000000", Format::speed(10'000'000), "10 MB/s"},
        {"speed 999999", Format::speed(999'999), "1000 KB/s"},
        {"speed 1000000", Format::speed(1'000'000), "1.0 MB/s"},
        {"speed 1000000000", Format::speed(1e9), "1.0 GB/s"},
        {"speed 500", Format::speed(500), "1 KB/s"},
        {"speed NaN", Format::speed(std::nan("")), "0 KB/s"},
        // Uptime: negative and sub-two-minute values are "1 min"; there is no plural for minutes.
        {"uptime -30", Format::uptime(-30), "1 min"},
        {"uptime -200000", Format::uptime(-200'000), "1 min"},
        {"uptime 119", Format::uptime(119), "1 min"},
        {"uptime 120", Format::uptime(120), "2 min"},
        {"uptime 3600", Format::uptime(3'600), "1 hour"},
        {"uptime 86399", Format::uptime(86'399), "23 hours"},
        {"uptime 86400", Format::uptime(86'400), "1 day"},
        // Percent: not-a-number counts as 0.
        {"percent NaN", Format::percent(std::nan("")), "0%"},
        {"percent 0.005", Format::percent(0.005), "1%"},
        // Count: only exactly 1 is singular.
        {"count -1", Format::count(-1, "app"), "-1 apps"},
        {"count 1 with plural", Format::count(1, "process", "processes"), "1 process"},
        // Halves go away from zero on both sides.
        {"load -0.25", Format::load(-0.25), "-0.3"},
        {"load 0.25", Format::load(0.25), "0.3"},
        {"load 10", Format::load(10), "10"},
        {"load 9.94", Format::load(9.94), "9.9"},
        {"load -0.04", Format::load(-0.04), "0"},
        {"celsius -2.5", Format::celsius(-2.5), "-3\u00B0C"},
        {"celsius 2.5", Format::celsius(2.5), "3\u00B0C"},
        // Outside the contract: saturates instead of misbehaving.
        {"celsius inf", Format::celsius(std::numeric_limits<double>::infinity()), "9223372036854775807\u00B0C"},
        {"celsius NaN", Format::celsius(std::nan("")), "0\u00B0C"},
    });
}

TEST(Format, DecimalPointWhateverTheLocale) {
    // Declared outside the block so that the texts outlive the locale object.
    std::vector<Case> cases;
    {
        CommaLocale comma;
        // Where no such locale can be had, the test is reported as skipped, not as passed.
        if (!comma.active()) GTEST_SKIP() << "no comma locale could be built here";
        // Shows that the C library really writes a comma now. Without this the rows below would
        // also pass under a locale with a decimal point and prove nothing.
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 2.5);
        EXPECT_STREQ(probe, "2,5");  // the locale is in force
        cases = {
            {"memory 1.5 GiB", Format::memory(1'610'612'736), "1.5 GB"},
            {"disk 2.5 TB", Format::disk(2'500'000'000'000), "2.5 TB"},
            {"load 2.345", Format::load(2.345), "2.3"},
            {"speed 2500000", Format::speed(2'500'000), "2.5 MB/s"},
            {"speed 9999999", Format::speed(9'999'999), "10.0 MB/s"},
            {"speed 1260000000", Format::speed(1'260'000'000), "1.3 GB/s"},
        };
    }
    expectAll(cases);
}
