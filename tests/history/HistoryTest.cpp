/*
 * Pins down how a history of measured points keeps itself short, and how it is written as JSON and
 * read back. The first tests build histories through the constructor or add() and look at the
 * order, spacing and age of the points that remain. The JSON tests then go through encode() and
 * decode(), which take or refuse a text as a whole, and through salvage(), which picks the
 * readable points out of a damaged one. Expected values are spelled out or computed from the
 * stored points, and no state is shared between tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Corvane/History.h"

using namespace Corvane;

namespace {

// A point whose cpu field tags it, so a test can tell which of two points at one time was kept.
HistoryPoint at(double t, double tag = 0) { return HistoryPoint{t, 0.5, tag, 0, 0, 0, std::nullopt}; }

// Reduces a point to its time and the tag that at() put into cpu, so that one vector comparison
// shows which points stayed, in what order, and which of two at the same time won.
std::vector<std::pair<double, double>> timesAndTags(const std::vector<HistoryPoint>& points) {
    std::vector<std::pair<double, double>> out;
    for (const auto& p : points) out.emplace_back(p.t, p.cpu);
    return out;
}

std::vector<double> times(const std::vector<HistoryPoint>& points) {
    std::vector<double> out;
    for (const auto& p : points) out.push_back(p.t);
    return out;
}

}  // namespace

// The newest point is provisional: a new one replaces it unless it lies more than 60 seconds after
// the point before the newest. In the second case 45 is only 45 after 0, so it takes the place of
// 30, while 61 is 61 after 0 and is appended. With a single point there is nothing to measure
// from, so 30 is appended.
TEST(History, AddAppendsReplacesIgnoresAndTrims) {
    struct Case {
        const char* name;
        std::vector<double> start;  // given to History(points:)
        std::vector<double> added;  // added in order, tagged 1, 2, 3...
        std::vector<std::pair<double, double>> expected;
    };
    // The trim counts back 86400 seconds from the point just added: after 90100 the limit is 3700,
    // so 0 and 100 go, while a point at exactly 3700 stays. In the last case 86460 is exactly 60
    // after 86400, so it first replaces 86430, and then the limit of 60 drops the point at 0.
    const Case cases[] = {
        {"empty, then one", {}, {5}, {{5, 1}}},
        {"replace needs two points", {}, {0, 30, 45, 61}, {{0, 1}, {45, 3}, {61, 4}}},
        {"more than a minute after the one before", {0, 60}, {120}, {{0, 0}, {60, 0}, {120, 1}}},
        {"exactly a minute after the one before", {0, 30}, {60}, {{0, 0}, {60, 1}}},
        {"same time as the newest replaces it", {0, 30}, {30}, {{0, 0}, {30, 1}}},
        {"same time as the only point is appended", {0}, {0}, {{0, 0}, {0, 1}}},
        {"older than the newest is ignored", {100, 200}, {150}, {{100, 0}, {200, 0}}},
        {"older than the newest trims nothing", {0, 90000}, {89000}, {{0, 0}, {90000, 0}}},
        {"more than a day older is dropped", {0, 100, 90000}, {90100}, {{90000, 0}, {90100, 1}}},
        {"exactly a day older is kept", {0, 3700, 90000}, {90100}, {{3700, 0}, {90000, 0}, {90100, 1}}},
        {"trim after a replacement", {0, 86000, 86030}, {86401}, {{86000, 0}, {86030, 0}, {86401, 1}}},
        {"trim after a replacement too", {0, 86400, 86430}, {86460}, {{86400, 0}, {86460, 1}}},
    };
    for (const auto& c : cases) {
        std::vector<HistoryPoint> start;
        for (double t : c.start) start.push_back(at(t));
        History history(start);
        double tag = 1;
        // Starting points carry tag 0 and added ones count from 1, so an expected pair tells where
        // its point came from. The tag advances for replaced points too, which is why 45 is
        // expected with tag 3.
        for (double t : c.added) history.add(at(t, tag++));
        EXPECT_EQ(timesAndTags(history.points()), c.expected) << c.name;
    }
}

TEST(History, ConstructorSortsStablyAndSinceFilters) {
    History history({at(50, 1), at(10, 2), at(30, 3), at(10, 4)});
    EXPECT_EQ(timesAndTags(history.points()),
              (std::vector<std::pair<double, double>>{{10, 2}, {10, 4}, {30, 3}, {50, 1}}));
    // The bound is inclusive: the point at exactly 30 is returned.
    EXPECT_EQ(times(history.since(30)), (std::vector<double>{30, 50}));
    EXPECT_EQ(times(history.since(51)), std::vector<double>{});
    EXPECT_EQ(History().points().size(), 0u);

    // Long enough that an unstable sort would reorder points of equal time.
    std::vector<HistoryPoint> many;
    // The times cycle through 0, 1 and 2 while the tag rises with i, so after a stable sort the
    // tags must rise strictly within each run of equal times.
    for (int i = 0; i < 100; ++i) many.push_back(at((i * 7) % 3, i));
    History sorted(many);
    for (std::size_t i = 1; i < sorted.points().size(); ++i) {
        const auto &a = sorted.points()[i - 1], &b = sorted.points()[i];
        EXPECT_TRUE(a.t < b.t || (a.t == b.t && a.cpu < b.cpu)) << i;
    }

    // A NaN time sorts last instead of breaking the sort.
    History withNaN({at(std::nan("")), at(20), at(10)});
    // Checked point by point, because NaN is unequal to itself and a comparison of whole vectors
    // would fail even on the right order.
    EXPECT_EQ(withNaN.points()[0].t, 10);
    EXPECT_EQ(withNaN.points()[1].t, 20);
    EXPECT_TRUE(std::isnan(withNaN.points()[2].t));

    // A decoded history keeps its order, and since filters it point by point.
    auto decoded = History::decode(R"({"points":[{"t":50,"memory":0,"cpu":0,"swap":0,"down":0,"up":0},)"
                                   R"({"t":10,"memory":0,"cpu":0,"swap":0,"down":0,"up":0},)"
                                   R"({"t":30,"memory":0,"cpu":0,"swap":0,"down":0,"up":0}]})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(times(decoded->points()), (std::vector<double>{50, 10, 30}));
    // The match at 30 comes after the 10 that is filtered out, so since() cannot search for one
    // starting position and return the rest; on decoded histories the times may be in any order.
    EXPECT_EQ(times(decoded->since(20)), (std::vector<double>{50, 30}));
}

TEST(History, Equality) {
    HistoryPoint a{1, 0.5, 0.25, 10, 20, 30, 55.5};
    HistoryPoint b = a;
    EXPECT_EQ(a, b);
    // A missing temperature differs from a present one, and two missing ones are equal again
    // below.
    b.temp.reset();
    EXPECT_NE(a, b);
    a.temp.reset();
    EXPECT_EQ(a, b);
    b.up = 31;
    EXPECT_NE(a, b);
    EXPECT_EQ(History({a}), History({a}));
    EXPECT_NE(History({a}), History({b}));
    EXPECT_NE(History({a}), History({a, a}));
}

TEST(HistoryJson, EncodesCompactInMemberOrder) {
    // t = 725760000.5 is half a second after 2024-01-01 00:00:00 UTC.
    History history({HistoryPoint{725760000.5, 0.52, 0.14, 1073741824, 2400000, 180000, 88.25},
                     HistoryPoint{725760060, 1, 0, 0, 0.1 + 0.2, 0, std::nullopt}});
    // Whole numbers are written without a fraction, other doubles with enough digits to read back
    // exactly (0.1 + 0.2 needs 17), and a missing temperature leaves its key out instead of
    // writing null.
    EXPECT_EQ(history.encode(), R"({"points":[{"t":725760000.5,"memory":0.52,"cpu":0.14,"swap":1073741824,)"
                                R"("down":2400000,"up":180000,"temp":88.25},)"
                                R"({"t":725760060,"memory":1,"cpu":0,"swap":0,"down":0.30000000000000004,"up":0}]})");
    EXPECT_EQ(History().encode(), R"({"points":[]})");
    EXPECT_EQ(history.points()[1].encode(),
              R"({"t":725760060,"memory":1,"cpu":0,"swap":0,"down":0.30000000000000004,"up":0})");

    auto back = History::decode(*history.encode());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, history);
    // Values that a fixed number of decimals would damage: repeating fractions, a huge number and
    // 5e-324, the smallest positive double. The round trip must return them bit for bit, since
    // equality allows no tolerance.
    HistoryPoint third{1.0 / 3, 2.0 / 3, 1e-9, 1e300, 5e-324, 123456.789, -0.5};
    EXPECT_EQ(HistoryPoint::decode(*third.encode()), third);
}

TEST(HistoryJson, RefusesNonFiniteNumbers) {
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    for (double bad : {nan, inf, -inf}) {
        for (int field = 0; field < 7; ++field) {
            HistoryPoint p{0, 0, 0, 0, 0, 0, 40};
            // The point is built anew for each field, so exactly one of its numbers is bad at a
            // time. It needs a temperature from the start, because the last pointer refers to the
            // value inside the optional.
            double* fields[] = {&p.t, &p.memory, &p.cpu, &p.swap, &p.down, &p.up, &*p.temp};
            *fields[field] = bad;
            EXPECT_FALSE(p.encode()) << field << " " << bad;
            // One bad point refuses the whole history, even with a good one before it.
            EXPECT_FALSE(History({at(0), p}).encode()) << field << " " << bad;
        }
    }
}

TEST(HistoryJson, DecodesAnyOrderIntegersAndOptionalTemp) {
    auto history = History::decode(R"( {"extra":1, "points":[
        {"up":6,"down":5,"swap":4,"cpu":0.3,"memory":0.2,"t":100,"temp":41.5,"other":"x"},
        {"t":200.25,"memory":1,"cpu":0,"swap":18446744073709551615,"down":0,"up":0,"temp":null},
        {"t":-100000,"memory":0,"cpu":0,"swap":0,"down":0,"up":0},
        {"t":-99999,"memory":0,"cpu":0,"swap":0,"down":0,"up":0}]} )");
    ASSERT_TRUE(history);
    ASSERT_EQ(history->points().size(), 4u);  // not sorted, trimmed or thinned out
    EXPECT_EQ(history->points()[0], (HistoryPoint{100, 0.2, 0.3, 4, 5, 6, 41.5}));
    // 18446744073709551615 does not fit a signed 64-bit integer and has no exact double; it is
    // read as the nearest one, 2 to the power of 64. A null temperature counts as missing.
    EXPECT_EQ(history->points()[1], (HistoryPoint{200.25, 1, 0, 18446744073709551615.0, 0, 0, std::nullopt}));
    EXPECT_EQ(history->points()[2].temp, std::nullopt);
    EXPECT_EQ(times(history->points()), (std::vector<double>{100, 200.25, -100000, -99999}));
    EXPECT_EQ(History::decode(R"({"points":[]})"), History());
}

TEST(HistoryJson, RejectsTheWholeDocumentOnAnyFault) {
    const std::string good = R"({"t":1,"memory":0,"cpu":0,"swap":0,"down":0,"up":0})";
    // The faulty point follows a good one, so a decoder that returned the points read so far would
    // be caught.
    auto withPoint = [&](const std::string& point) { return R"({"points":[)" + good + "," + point + "]}"; };
    std::vector<std::pair<std::string, std::string>> cases = {
        {"not JSON", "{\"points\":["},
        {"empty text", ""},
        {"array at the top", "[" + good + "]"},
        {"no points", R"({"point":[]})"},
        {"points not an array", R"({"points":{}})"},
        {"points null", R"({"points":null})"},
        {"a point that is not an object", withPoint("[1,2]")},
        {"a number as string", withPoint(R"({"t":"1","memory":0,"cpu":0,"swap":0,"down":0,"up":0})")},
        {"a boolean", withPoint(R"({"t":1,"memory":true,"cpu":0,"swap":0,"down":0,"up":0})")},
        {"a null required member", withPoint(R"({"t":1,"memory":0,"cpu":null,"swap":0,"down":0,"up":0})")},
        {"temp as text", withPoint(R"({"t":1,"memory":0,"cpu":0,"swap":0,"down":0,"up":0,"temp":"40"})")},
        {"too large for a double", withPoint(R"({"t":1e400,"memory":0,"cpu":0,"swap":0,"down":0,"up":0})")},
        {"invalid UTF-8", "{\"points\":[],\"x\":\"\xFF\"}"},
    };
    // Removes one required key at a time from a valid point; temp is not in the list because a
    // point may lack it.
    for (const char* key : {"t", "memory", "cpu", "swap", "down", "up"}) {
        auto point = nlohmann::json::parse(good);
        point.erase(key);
        cases.emplace_back(std::string("without ") + key, withPoint(point.dump()));
    }
    for (const auto& [name, text] : cases) {
        EXPECT_FALSE(History::decode(text)) << name;
    }
    EXPECT_FALSE(HistoryPoint::decode(R"({"t":1,"memory":0,"swap":0,"down":0,"up":0})"));
    EXPECT_EQ(HistoryPoint::decode(good), (HistoryPoint{1, 0, 0, 0, 0, 0, std::nullopt}));
}

TEST(HistoryJson, SalvageKeepsTheWholePointsOfADamagedText) {
    std::vector<HistoryPoint> stored;
    for (int i = 0; i < 50; ++i) {
        // Every third point has no temperature, so the damage below hits objects of both shapes.
        std::optional<double> temp;
        if (i % 3 != 0) temp = 40.5 + i;
        stored.push_back({725760000.25 + 60 * i, 0.01 * i, 0.5, 1e9 + i, 2e6, 1.5e5, temp});
    }
    const History history(stored);
    const std::string text = *history.encode();
    EXPECT_EQ(History::salvage(text), history);

    // Where each point's object ends in the text: the header, then the points, a comma apart.
    std::vector<std::size_t> ends;
    // The header is 11 bytes long. Each entry of ends is the offset just past a point's closing
    // brace, which is also the offset of the comma after it; the extra step moves past that comma
    // to the next object.
    std::size_t at = std::string_view(R"({"points":[)").size();
    for (const auto& p : stored) {
        at += p.encode()->size();
        ends.push_back(at);
        ++at;
    }

    // Cut anywhere: the points whose object is whole before the cut, and only those.
    for (std::size_t length = 0; length <= text.size(); ++length) {
        // Counts the ends at or before the cut. A cut exactly at ends[0] still holds the first
        // object whole, so it gives 1; one byte less gives 0.
        const auto whole = std::upper_bound(ends.begin(), ends.end(), length) - ends.begin();
        const std::vector<HistoryPoint> expected(stored.begin(), stored.begin() + whole);
        ASSERT_EQ(History::salvage(text.substr(0, length)).points(), expected) << "cut after " << length << " bytes";
    }

    // One byte changed anywhere: every other point is kept, in order. The point that holds the
    // byte is lost, or comes back without its temperature when the byte fell into that key.
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string damaged = text;
        damaged[i] = '#';
        // Finds the first point that ends after byte i. For a comma at ends[0] that is point 1,
        // although the byte lies just before its object, so the condition below also checks that i
        // is not before the object's start. Bytes after the last object give hit == stored.size(),
        // which must be tested before ends[hit] is read.
        const std::size_t hit = std::upper_bound(ends.begin(), ends.end(), i) - ends.begin();
        std::vector<HistoryPoint> expected = stored, salvaged = History::salvage(damaged).points();
        if (hit < stored.size() && i + stored[hit].encode()->size() >= ends[hit]) {
            // Takes the hit point out of the expected list and, if it came back without a
            // temperature, out of the salvaged one, so both permitted outcomes compare equal. A
            // copy with a changed time or with some temperature stays in and fails the test.
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(hit));
            std::erase_if(salvaged,
                          [&](const HistoryPoint& p) { return p.t == stored[hit].t && p.temp == std::nullopt; });
        }
        ASSERT_EQ(salvaged, expected) << "byte " << i << " changed";
    }

    // Texts with nothing or little to read.
    const std::string good = R"({"t":1,"memory":0,"cpu":0,"swap":0,"down":0,"up":0})";
    // Salvage needs neither the points header nor the closing brackets: a bare array gives its
    // point, and a faulty object between two good ones costs only itself.
    const struct {
        std::string text;
        std::size_t points;
    } cases[] = {
        {"", 0},
        {"not a history at all", 0},
        {"\x1f\x8b\x08\x00 binary", 0},
        {"[" + good + "]", 1},
        {R"({"points":[)" + good + R"(,{"t":"1","memory":0,"cpu":0,"swap":0,"down":0,"up":0},)" + good + "]}", 2},
        {R"({"points":[)" + good + R"(,{"t":1,"cpu":0,"swap":0,"down":0,"up":0}]})", 1},
        {"{\"points\":[" + good + ",{\"t\":\"\xFF\"}," + good, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(History::salvage(c.text).points().size(), c.points) << c.text;
}
