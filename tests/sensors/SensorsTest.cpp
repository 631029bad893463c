/*
 * Checks how fan speeds and temperatures are read, first through SMC over a scripted controller,
 * then from recorded folder trees and plain lists, and last on the machine running the tests.
 * FakeSMC builds a FakeController from a table of keys and hands it to an SMC, keeping a raw
 * pointer so that a test can inspect the records it received. Reading a value takes two calls,
 * command 9 for the key's size and type and then command 5 for its bytes, and the fake notes when
 * the info request before a read was for another key.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>

#include "Corvane/SMC.h"
#include "Corvane/Sensors.h"

using namespace Corvane;
using Record = Platform::SMCController::Record;

namespace {

std::string fixture(const std::string& name) { return std::string(QUENDLE_FIXTURES) + "/" + name; }

// A controller answering the two commands from a table of keys. A key's declared size may differ
// from its bytes to play a broken controller.
class FakeController : public Platform::SMCController {
public:
    // The type is packed as given, so its length matters: "ui8 " becomes 0x75693820, but "flt"
    // without the blank becomes 0x00666C74. A declaredSize replaces only the size reported by
    // command 9.
    struct Key {
        std::string type;
        std::vector<std::uint8_t> bytes;
        std::optional<std::uint32_t> declaredSize = std::nullopt;
    };
    explicit FakeController(std::map<std::string, Key> keys) : keys_(std::move(keys)) {}

    // Takes no lock, so concurrent use relies on the SMC letting one call in at a time. The
    // request is logged before failCalls is looked at, so failed calls are in the log too.
    std::optional<Record> call(const Record& input) override {
        requests.push_back(input);
        if (failCalls) return std::nullopt;
        std::string key;
        // The key arrives with its last character first, so going from byte 3 down to 0 restores
        // it: 6D 75 4E 46 becomes "FNum".
        for (int i = 3; i >= 0; --i) key.push_back(static_cast<char>(input[static_cast<std::size_t>(i)]));
        Record out{};
        auto it = keys_.find(key);
        if (it == keys_.end()) {
            // An unknown key is still an answered call: the record comes back with this byte set,
            // while nullopt stands for a call that failed.
            out[40] = 0x84;
            return out;
        }
        if (input[42] == 9) {
            lastInfoKey = key;
            std::uint32_t size = it->second.declaredSize.value_or(static_cast<std::uint32_t>(it->second.bytes.size()));
            std::uint32_t type = 0;
            for (char c : it->second.type) type = type << 8 | static_cast<unsigned char>(c);
            for (int i = 0; i < 4; ++i) {
                out[28 + i] = static_cast<std::uint8_t>(size >> (8 * i));
                out[32 + i] = static_cast<std::uint8_t>(type >> (8 * i));
            }
        } else if (input[42] == 5) {
            // If one thread asks about F0Ac, another about F1Ac, and the first then reads,
            // lastInfoKey is F1Ac and the flag stays set. An SMC that remembered sizes and skipped
            // command 9 would set it as well.
            if (lastInfoKey != key) interleaved = true;
            std::copy(it->second.bytes.begin(), it->second.bytes.end(), out.begin() + 48);
        }
        return out;
    }

    std::vector<Record> requests;
    std::string lastInfoKey;
    std::atomic<bool> interleaved{false};
    bool failCalls = false;

private:
    std::map<std::string, Key> keys_;
};

// The bytes are in the host's order; on a little-endian machine 1.0f gives 00 00 80 3F.
std::vector<std::uint8_t> flt(float f) {
    std::uint8_t b[4];
    std::memcpy(b, &f, 4);
    return {b, b + 4};
}

struct FakeSMC {
    explicit FakeSMC(std::map<std::string, FakeController::Key> keys) {
        auto owned = std::make_unique<FakeController>(std::move(keys));
        // Taken before the move, which leaves owned empty. The pointer is borrowed and must not be
        // used once smc has destroyed the controller.
        controller = owned.get();
        smc = std::make_unique<SMC>(std::move(owned));
    }
    FakeController* controller;
    std::unique_ptr<SMC> smc;
};

using Fan = SensorReading::Fan;

}  // namespace

TEST(SMC, RequestRecords) {
    FakeSMC fake({{"FNum", {"ui8 ", {1}}}, {"F0Ac", {"fpe2", {0x1F, 0x40}}}});
    auto fans = fake.smc->fans();
    // 0x1F40 is 8000, and fpe2 has two fraction bits, so the speed is 8000 / 4 = 2000.
    ASSERT_EQ(fans, (std::vector<Fan>{{2000, 0, 0}}));
    const auto& requests = fake.controller->requests;
    ASSERT_GE(requests.size(), 2u);
    // "FNum" as a number whose first character is the most significant byte, little-endian.
    EXPECT_EQ((std::vector<std::uint8_t>(requests[0].begin(), requests[0].begin() + 4)),
              (std::vector<std::uint8_t>{0x6D, 0x75, 0x4E, 0x46}));
    EXPECT_EQ(requests[0][42], 9);
    for (std::size_t i = 4; i < 80; ++i)
        if (i != 42) {
            EXPECT_EQ(requests[0][i], 0) << i;
        }
    // The read request: the same record with the data size and command 5.
    EXPECT_EQ(requests[1][42], 5);
    EXPECT_EQ(requests[1][28], 1);
    EXPECT_EQ(requests[1][29] | requests[1][30] | requests[1][31], 0);
}

// Decoding is tested from outside: the value is served as the speed of a single fan, so a value
// that decodes appears as rpm and a rejected one leaves the list empty.
TEST(SMC, DecodingThroughFanKeys) {
    struct Case {
        const char* what;
        FakeController::Key key;
        std::optional<double> rpm;
    };
    // sp78 is a signed 16-bit number divided by 256: 0x2D80 is 11648, giving 45.5, and 0xFF00 is
    // -256, giving -1. For ui16 the first byte is the high one, 1 * 256 + 2 = 258.
    const Case cases[] = {
        {"fpe2", {"fpe2", {0x1F, 0x40}}, 2000.0},
        {"sp78", {"sp78", {0x2D, 0x80}}, 45.5},
        {"negative sp78", {"sp78", {0xFF, 0x00}}, -1.0},
        {"flt little-endian", {"flt ", flt(1234.5f)}, 1234.5},
        {"ui8", {"ui8 ", {200}}, 200.0},
        {"ui16 big-endian", {"ui16", {0x01, 0x02}}, 258.0},
        {"unknown type", {"si16", {0x01, 0x02}}, std::nullopt},
        {"type without its trailing blank", {"flt", flt(1.0f)}, std::nullopt},
        {"too few bytes", {"fpe2", {0x1F}}, std::nullopt},
        {"no bytes", {"ui8 ", {}}, std::nullopt},
        {"size above 32", {"ui8 ", {1}, 33}, std::nullopt},
    };
    for (const auto& c : cases) {
        FakeSMC fake({{"FNum", {"ui8 ", {1}}}, {"F0Ac", c.key}});
        auto fans = fake.smc->fans();
        if (c.rpm) {
            ASSERT_EQ(fans.size(), 1u) << c.what;
            EXPECT_DOUBLE_EQ(fans[0].rpm, *c.rpm) << c.what;
        } else {
            EXPECT_TRUE(fans.empty()) << c.what;
        }
    }
}

TEST(SMC, FanCountsAndMissingKeys) {
    struct Case {
        const char* what;
        FakeController::Key count;
        std::size_t fans;
    };
    // Only fans 0 and 1 have speeds in the table below. A count of nine still gives those two,
    // while ten gives no fans at all.
    const Case cases[] = {
        {"zero", {"ui8 ", {0}}, 0},           {"ten", {"ui8 ", {10}}, 0}, {"two", {"ui8 ", {2}}, 2},
        {"fraction", {"flt ", flt(2.7f)}, 2}, {"nine", {"ui8 ", {9}}, 2},
    };
    for (const auto& c : cases) {
        FakeSMC fake({{"FNum", c.count}, {"F0Ac", {"flt ", flt(1200)}}, {"F1Ac", {"flt ", flt(1300)}}});
        EXPECT_EQ(fake.smc->fans().size(), c.fans) << c.what;
    }
    // Fan 0 without its current speed is left out, fan 1 is still read; missing bounds are 0.
    FakeSMC gap({{"FNum", {"ui8 ", {3}}},
                 {"F0Mn", {"flt ", flt(1000)}},
                 {"F1Ac", {"flt ", flt(2400)}},
                 {"F1Mn", {"flt ", flt(1200)}},
                 {"F1Mx", {"flt ", flt(6000)}},
                 {"F2Ac", {"flt ", flt(900)}}});
    // Positions are not fan numbers: with fan 0 gone, fan 1 is at index 0 and fan 2 at index 1.
    EXPECT_EQ(gap.smc->fans(), (std::vector<Fan>{{2400, 1200, 6000}, {900, 0, 0}}));
    FakeSMC none({});
    EXPECT_TRUE(none.smc->fans().empty());
    FakeSMC failing({{"FNum", {"ui8 ", {1}}}, {"F0Ac", {"flt ", flt(1)}}});
    failing.controller->failCalls = true;
    EXPECT_TRUE(failing.smc->fans().empty());
}

TEST(SMC, ProcessorTemperatureKeys) {
    // The first plausible key wins, not the hottest: TC0P reads 0 and is passed over, TC0D gives
    // 0x3D40 = 15680 / 256 = 61.25, and the 80 in TC0E is not used.
    FakeSMC second({{"TC0P", {"sp78", {0, 0}}}, {"TC0D", {"sp78", {0x3D, 0x40}}}, {"TC0E", {"sp78", {0x50, 0}}}});
    EXPECT_EQ(second.smc->intelCPUTemperature(), 61.25);
    // As a signed sp78 the bytes 130, 0 mean -126, so TC0P falls below the range and TC0F is
    // taken.
    FakeSMC hot({{"TC0P", {"sp78", {130, 0}}}, {"TC0F", {"flt ", flt(40)}}});
    EXPECT_EQ(hot.smc->intelCPUTemperature(), 40.0);
    FakeSMC none({{"TC0P", {"sp78", {5, 0}}}});
    EXPECT_EQ(none.smc->intelCPUTemperature(), std::nullopt);
}

// Every call to fans() goes through several keys, so locking single calls would not be enough: the
// info request and its read must stay together as a pair.
TEST(SMC, ConcurrentReadersNeverInterleave) {
    FakeSMC fake(
        {{"FNum", {"ui8 ", {2}}}, {"F0Ac", {"flt ", flt(1)}}, {"F1Ac", {"flt ", flt(2)}}, {"F1Mx", {"flt ", flt(3)}}});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) EXPECT_EQ(fake.smc->fans().size(), 2u);
        });
    for (auto& t : threads) t.join();
    EXPECT_FALSE(fake.controller->interleaved);
}

TEST(SMC, EmulatedFromRecordedTrees) {
    struct Case {
        const char* tree;
        std::vector<Fan> fans;
        std::optional<double> cpu;
    };
    const Case cases[] = {
        {"sys-intel-coretemp", {{2400, 0, 0}, {0, 0, 0}}, 62.0},
        {"sys-amd-desktop", {{1450, 0, 3300}, {820, 300, 2000}, {1200, 0, 0}}, 55.5},
        {"sys-amd-gpu-asleep", {}, 44.125},
        {"sys-arm-board", {}, 47.236},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tree);
        auto smc = SMC::open(fixture(c.tree));
        ASSERT_TRUE(smc);
        EXPECT_EQ(smc->fans(), c.fans);
        auto cpu = smc->intelCPUTemperature();
        ASSERT_TRUE(cpu);
        // Compared at float precision, because 47.236 has no exact binary form and would change on
        // its way through a four-byte value.
        EXPECT_FLOAT_EQ(static_cast<float>(*cpu), static_cast<float>(*c.cpu));
    }
    EXPECT_FALSE(SMC::open(fixture("proc-vm-psi-zram")));
}

TEST(Sensors, PickRules) {
    using Readings = std::vector<std::pair<std::string, double>>;
    struct Case {
        const char* what;
        Readings readings;
        TemperaturePair expected;
    };
    // NaN compares false with everything, so the range test must ask whether a value lies inside:
    // "not below 5 and not above 130" would let it through.
    const Case cases[] = {
        {"hottest of each kind",
         {{"PMU tdie1", 48.5}, {"PMU tdie2", 52.0}, {"GPU MTR", 40.0}, {"NAND", 35.0}},
         {52.0, 40.0}},
        {"implausibly cold", {{"PMU tdie1", 0.0}}, {std::nullopt, std::nullopt}},
        {"bounds are excluded", {{"CPU a", 5.0}, {"CPU b", 130.0}, {"gpu c", 130.0}}, {std::nullopt, std::nullopt}},
        {"a name may count for both", {{"Cpu/GPU die", 60.0}}, {60.0, 60.0}},
        {"acc mtr", {{"ACC MTR Temp Sensor1", 44.0}, {"cpu", 129.9}}, {129.9, std::nullopt}},
        {"no readings", {}, {std::nullopt, std::nullopt}},
        {"not a number", {{"CPU", std::nan("")}}, {std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(Sensors::pick(c.readings), c.expected) << c.what;
}

TEST(Sensors, FanShareAndEmptiness) {
    // (2400 - 1200) / (6000 - 1200) = 0.25. Speeds outside the bounds are held to 0 or 1, and two
    // equal bounds give 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ((Fan{2400, 1200, 6000}).share(), 0.25);
    EXPECT_DOUBLE_EQ((Fan{7000, 1200, 6000}).share(), 1.0);
    EXPECT_DOUBLE_EQ((Fan{500, 1200, 6000}).share(), 0.0);
    EXPECT_DOUBLE_EQ((Fan{2400, 0, 0}).share(), 0.0);
    EXPECT_TRUE(SensorReading{}.isEmpty());
    EXPECT_FALSE((SensorReading{std::nullopt, std::nullopt, {Fan{1, 0, 0}}}).isEmpty());
    EXPECT_FALSE((SensorReading{std::nullopt, 40.0, {}}).isEmpty());
}

TEST(Sensors, ReadingFromSensorListAndController) {
    FakeSMC fake({{"FNum", {"ui8 ", {1}}}, {"F0Ac", {"flt ", flt(1800)}}, {"TC0P", {"sp78", {0x30, 0}}}});
    // No processor temperature in the list: the controller's stands in.
    EXPECT_EQ(Sensors::read(fake.smc.get(), {std::nullopt, 50.0}), (SensorReading{48.0, 50.0, {Fan{1800, 0, 0}}}));
    // The list's 61 is preferred to the controller's 48 (0x30 in sp78), and a missing second
    // temperature is not filled in from the controller.
    EXPECT_EQ(Sensors::read(fake.smc.get(), {61.0, std::nullopt}),
              (SensorReading{61.0, std::nullopt, {Fan{1800, 0, 0}}}));
    EXPECT_EQ(Sensors::read(nullptr, {std::nullopt, 50.0}), (SensorReading{std::nullopt, 50.0, {}}));

    struct Case {
        const char* tree;
        TemperaturePair expected;
    };
    // The processor values equal those expected from the emulated SMC on the same trees, so both
    // paths must agree.
    const Case cases[] = {
        {"sys-intel-coretemp", {62.0, std::nullopt}},       {"sys-amd-desktop", {55.5, 60.0}},
        {"sys-amd-gpu-asleep", {44.125, std::nullopt}},     {"sys-arm-board", {47.236, std::nullopt}},
        {"proc-vm-psi-zram", {std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(HIDTemperatures::read(fixture(c.tree)), c.expected) << c.tree;
}

// The hardware is unknown here, so a missing reading passes and only values that are present are
// checked.
TEST(Sensors, ThisMachine) {
    auto reading = Sensors::read();
    if (!SMC::shared()) {
        EXPECT_TRUE(reading.fans.empty());
    }
    if (reading.cpu) {
        EXPECT_GT(*reading.cpu, 5);
        EXPECT_LT(*reading.cpu, 130);
    }
    for (const auto& fan : reading.fans) EXPECT_GE(fan.rpm, 0);
}
