/*
 * Checks how network traffic is counted: which interfaces take part, how their byte counters are
 * summed, and how two dated sums become a rate per second. Fixed entries cover the arithmetic, and
 * one test takes a reading from the running machine.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Corvane/NetCounters.h"

using namespace Corvane;
using Platform::InterfaceEntry;
using Platform::kInterfaceUp;

TEST(NetCounters, InterfaceNames) {
    // Excluded names are matched by prefix and by case: "LO0" and "xlo" count, while "loopback"
    // and "apple" below do not. An empty name counts too.
    for (const char* name : {"en0", "en7", "eth0", "wlan0", "wlp3s0", "enp0s31f6", "", "LO0", "xlo"})
        EXPECT_TRUE(NetCounters::counts(name)) << name;
    for (const char* name : {"lo", "lo0", "utun3", "awdl0", "llw0", "bridge0", "anpi1", "ap1", "ipsec0", "ppp0", "gif0",
                             "stf0", "apple", "ap", "loopback"})
        EXPECT_FALSE(NetCounters::counts(name)) << name;
}

TEST(NetCounters, SumsCountedInterfacesThatAreUp) {
    // Recorded from a laptop: loopback, wired, wireless (down), a tunnel and a bridge.
    const std::vector<InterfaceEntry> entries{
        {"lo", kInterfaceUp | 0x8, 52000000, 52000000},
        {"eth0", kInterfaceUp | 0x2 | 0x1000, 4000000000u, 300000000},
        {"wlan0", 0x2 | 0x1000, 1000, 1000},
        {"enp0s1", kInterfaceUp, 4294967295u, 5},
        {"utun0", kInterfaceUp, 777, 777},
        {"bridge100", kInterfaceUp, 999, 999},
    };
    // Just eth0 and enp0s1 are added: wlan0 lacks the up flag, and the others are excluded by
    // name.
    auto sums = NetCounters::total(entries);
    EXPECT_EQ(sums.received, 4000000000ull + 4294967295ull);  // 64-bit sum of 32-bit counters
    EXPECT_EQ(sums.sent, 300000005ull);
    // Summing does not set a date; read() does, as the next test shows.
    EXPECT_EQ(sums.date, 0);

    EXPECT_EQ(NetCounters::total({}), (NetCounters{0, 0, 0}));
}

TEST(NetCounters, ReadsThisMachine) {
    Timestamp before = now();
    auto reading = NetCounters::read();
    EXPECT_GE(reading.date, before);
    EXPECT_LE(reading.date, now());
    auto entries = Platform::interfaceEntries();
    // ASSERT stops here when there is no list, since the loop below dereferences it.
    ASSERT_TRUE(entries);
    for (const auto& e : *entries) EXPECT_FALSE(e.name.empty());
}

TEST(NetRate, BetweenReadings) {
    struct Case {
        NetCounters a, b;
        std::optional<NetRate> expected;
    };
    // In the first row 3,000,000 bytes over 1.5 s give 2,000,000 per second. A counter that went
    // backwards gives 0 for its own direction, while the other is still computed: (300 - 100) / 2
    // = 100. The NAN date needs care, because any ordered comparison with it is false.
    const Case cases[] = {
        {{1000000, 300, 100.0}, {4000000, 600, 101.5}, NetRate{2000000, 200}},
        {{0, 0, 100.0}, {10, 10, 100.5}, std::nullopt},                    // under a second
        {{0, 0, 100.0}, {10, 20, 101.0}, NetRate{10, 20}},                 // exactly one second
        {{0, 0, 100.0}, {10, 20, 100.0}, std::nullopt},                    // same date
        {{0, 0, 100.0}, {10, 20, 50.0}, std::nullopt},                     // backwards
        {{4000000000, 100, 0.0}, {100000000, 300, 2.0}, NetRate{0, 100}},  // received wrapped
        {{5, 9, 0.0}, {0, 0, 4.0}, NetRate{0, 0}},                         // to a failed (zero) reading
        {{0, 0, 0.0}, {1, 1, NAN}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NetRate::from(c.a, c.b), c.expected) << c.a.date << " -> " << c.b.date;
    }
}
