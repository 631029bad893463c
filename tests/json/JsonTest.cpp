#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "Corvane/Json.h"

using namespace Corvane;
using nlohmann::json;

// The layout has two blanks per level, a blank on both sides of the colon, escaped slashes, and
// empty containers closed on the same line. Keys are in byte order whatever order they were
// inserted in.
TEST(JsonPretty, LayoutKeyOrderAndSlashes) {
    // In these nested braces nlohmann makes an object of a list whose items are all pairs starting
    // with a string, and an array of anything else. So "also" becomes an object and "fixes" an
    // array.
    json status = {
        {"total_gb", Json::decimal(17179869184.0 / 1073741824)},  // 16 GiB
        {"path", "/Applications/Docker.app"},
        {"fixes", {1, -2, nullptr}},
        {"empty_object", json::object()},
        {"empty_list", json::array()},
        {"also", {{"id", "restart"}, {"can_request", false}, {"title", "Restart soon"}}},
        {"Zeta", true},  // upper case sorts before lower case
    };
    EXPECT_EQ(Json::pretty(status),
              "{\n"
              "  \"Zeta\" : true,\n"
              "  \"also\" : {\n"
              "    \"can_request\" : false,\n"
              "    \"id\" : \"restart\",\n"
              "    \"title\" : \"Restart soon\"\n"
              "  },\n"
              "  \"empty_list\" : [],\n"
              "  \"empty_object\" : {},\n"
              "  \"fixes\" : [\n"
              "    1,\n"
              "    -2,\n"
              "    null\n"
              "  ],\n"
              "  \"path\" : \"\\/Applications\\/Docker.app\",\n"
              "  \"total_gb\" : 16\n"
              "}");
    // Escaping applies to keys as well as values, and the outermost value may be an array.
    EXPECT_EQ(Json::pretty(json::array({json::array({1}), json::object({{"a/b", "c"}})})),
              "[\n  [\n    1\n  ],\n  {\n    \"a\\/b\" : \"c\"\n  }\n]");
    EXPECT_EQ(Json::pretty(json::object()), "{}");
    // Byte order, not alphabetical order: the accented letter starts with byte C3, which is above
    // "z" at 7A.
    EXPECT_EQ(Json::pretty(json{{"\xC3\xA9", 1}, {"z", 2}}), "{\n  \"z\" : 2,\n  \"\xC3\xA9\" : 1\n}");
    EXPECT_EQ(Json::pretty("x/y"), "\"x\\/y\"");
}

// Keys are sorted here too, but slashes stay plain. Line breaks inside strings are escaped, so
// compact output takes up a single line.
TEST(JsonCompact, NoBlanksAndPlainSlashes) {
    json parseError = {{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", -32700}, {"message", "Parse error"}}}};
    EXPECT_EQ(Json::compact(parseError),
              R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})");
    EXPECT_EQ(Json::compact(json{{"text", "see /tmp/a b"}, {"list", {1, 2.5, json::object(), json::array()}}}),
              R"({"list":[1,2.5,{},[]],"text":"see /tmp/a b"})");
    json answer = {{"ok", true}, {"message", "Done: closed 2 apps."}};
    EXPECT_EQ(Json::compact(answer), R"({"message":"Done: closed 2 apps.","ok":true})");
    // For a value that can be written, tryCompact holds the same text as compact. The two differ
    // only on failure.
    EXPECT_EQ(Json::tryCompact(answer), Json::compact(answer));
}

// Both writers must give the same text for a number. Json::decimal rounds to one decimal place
// first, and a whole result loses its ".0": 1234567.96 rounds to 1234568.0 and is written as
// 1234568.
TEST(JsonNumbers, DecimalsIntegersAndDoubles) {
    struct Case {
        json value;
        const char* text;
    };
    // Plain digits are used from 0.000001 up to below 1e21 and an exponent outside that range, the
    // same limits as in JavaScript. Integers at both ends of the 64-bit range must not pass
    // through a double, which would round 18446744073709551615.
    const Case cases[] = {
        {Json::decimal(16.0), "16"},
        {Json::decimal(2.4), "2.4"},
        {Json::decimal(2.44), "2.4"},
        {Json::decimal(2.45), "2.5"},  // 2.45 is stored as 2.4500000000000001776
        {Json::decimal(0.25), "0.2"},  // an exact tie rounds to even, as "%.1f" does
        {Json::decimal(500.107862016), "500.1"},
        {Json::decimal(0.04), "0"},
        {Json::decimal(-0.04), "0"},  // "-0.0" is written as 0
        {Json::decimal(1234567.96), "1234568"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-2.5, "-2.5"},
        {2147483648.0, "2147483648"},
        {3e9, "3000000000"},
        {1e20, "100000000000000000000"},
        {1e21, "1e+21"},
        {1.5e300, "1.5e+300"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {0.000001, "0.000001"},
        {0.000123, "0.000123"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {5e-324, "5e-324"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
        {0, "0"},
        {false, "false"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Json::compact(c.value), c.text) << c.text;
        EXPECT_EQ(Json::pretty(c.value), c.text) << c.text;
        // Only for floating values, because get<double> throws on the boolean row. Whatever the
        // notation, the text must read back as exactly the same double.
        if (c.value.is_number_float()) {
            EXPECT_EQ(json::parse(c.text).get<double>(), c.value.get<double>()) << c.text;
        }
    }
}

TEST(JsonStrings, EscapesAndRepairsInvalidUtf8) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
    // A sequence that starts well and is cut short gives one U+FFFD: E2 82 before "A" becomes one
    // mark, and "A" survives. Bytes that can't begin or continue a valid character give one each,
    // so the three bytes of a surrogate become three marks. The "A" is a literal of its own
    // because the compiler would otherwise read it as another hex digit of \x82.
    const Case cases[] = {
        {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
        {std::string("a\nb\tc\r\x01\x1f", 8) + std::string(1, '\0'), R"("a\u000ab\u0009c\u000d\u0001\u001f\u0000")"},
        {"\x7f caf\xC3\xA9 \xF0\x9F\x98\x80", "\"\x7f caf\xC3\xA9 \xF0\x9F\x98\x80\""},
        {"end\xC3", "\"end" + bad + "\""},  // cut short at the end
        {"\xE2\x82"
         "A",
         "\"" + bad + "A\""},  // cut short before ASCII
        {"\xF0\x9F\x98x", "\"" + bad + "x\""},
        {"\xC0\xAF", "\"" + bad + bad + "\""},                      // overlong "/"
        {"\xED\xA0\x80", "\"" + bad + bad + bad + "\""},            // a surrogate
        {"\xF4\x90\x80\x80", "\"" + bad + bad + bad + bad + "\""},  // above U+10FFFF
        {"\x80\xFF", "\"" + bad + bad + "\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Json::compact(json(c.in)), c.out) << c.in;
        // nlohmann's parser throws on invalid UTF-8, so parsing the output proves that the repair
        // left none behind.
        EXPECT_NO_THROW(json::parse(Json::pretty(json(c.in))));
    }
    json keyed = {{"k\xFF", "v"}};
    EXPECT_EQ(Json::compact(keyed), "{\"k" + bad + "\":\"v\"}");
}

// A value with no JSON form anywhere inside replaces the whole output by "{}", never by a part of
// it. A caller that must tell this apart from a real empty object has to use tryCompact, which
// gives no value.
TEST(JsonFailure, UnwritableValuesGiveEmptyObject) {
    for (double number :
         {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        // The bad number sits inside a list two objects down, next to a member that could be
        // written, so the failure has to travel all the way up.
        json value = {{"fine", 1}, {"deep", {{"list", {1, number}}}}};
        EXPECT_EQ(Json::pretty(value), "{}");
        EXPECT_EQ(Json::compact(value), "{}");
        EXPECT_FALSE(Json::tryCompact(value).has_value());
    }
    // Binary data and the discarded value left by a failed parse have no JSON form either.
    EXPECT_EQ(Json::compact(json::binary({1, 2})), "{}");
    EXPECT_EQ(Json::compact(json(json::value_t::discarded)), "{}");
}

namespace {

// Reads any value with the reader, skipping everything.
bool readerAccepts(std::string_view text) {
    Json::Reader reader(text);
    // skipValue takes one value and atEnd makes sure nothing but blanks follows. Without the
    // second check "[1] 2" would pass.
    return reader.skipValue() && reader.atEnd();
}

}  // namespace

// Every row is also put to nlohmann's parser, so the table can't drift away from what that library
// accepts. Numbers beyond a double's range count as invalid here, as do surrogates without their
// partner, whether escaped or as raw bytes.
TEST(JsonReader, AcceptsExactlyStrictJson) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {R"( {"a" : [1, -0, 2.5e-3, 1E+2, true, false, null, "x\"\\\/\b\f\n\r\t\u00e9"], "b":{}} )", true},
        {"\"\xF0\x9F\x98\x80 \\ud83d\\ude00\"", true},
        {"[]", true},
        {"-12", true},
        {"", false},
        {"   ", false},
        {"[1,]", false},
        {"[,1]", false},
        {"{\"a\":1,}", false},
        {"{\"a\" 1}", false},
        {"{1:2}", false},
        {"[1 2]", false},
        {"01", false},
        {"1.", false},
        {".5", false},
        {"+1", false},
        {"-", false},
        {"1e", false},
        {"1e400", false},
        {"-1e400", false},
        {"NaN", false},
        {"tru", false},
        {"nul", false},
        {"nulls", false},
        {"[1] 2", false},
        {"\"tab\there\"", false},
        {"\"\\x\"", false},
        {"\"\\u12\"", false},
        {"\"\\ud800\"", false},
        {"\"\\udc00\"", false},
        {"\"\\ud800\\u0041\"", false},
        {"\"\xC3\"", false},
        {"\"\xED\xA0\x80\"", false},
        {"\"open", false},
        {"[[[]]", false},
        {"]", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readerAccepts(c.text), c.valid) << c.text;
        EXPECT_EQ(json::accept(c.text), c.valid) << "nlohmann disagrees on " << c.text;
    }
    // The limit is inclusive: maxDepth arrays inside each other still pass. The second text is
    // balanced and valid JSON, refused for its depth alone, and therefore stands outside the table
    // that is compared with nlohmann.
    EXPECT_TRUE(readerAccepts(std::string(Json::Reader::maxDepth, '[') + std::string(Json::Reader::maxDepth, ']')));
    EXPECT_FALSE(readerAccepts(std::string(100000, '[') + std::string(100000, ']')));
}

// Shows the calling order: enter a container, ask for the next member or element, then consume its
// value before asking again.
TEST(JsonReader, DecodesKeysAndReadsPieces) {
    Json::Reader reader(R"({"\u0074":1, "caf\u00e9\ud83d\ude00":-2.5, "plain":null, "n":[3,{"deep":[4]}]})");
    ASSERT_TRUE(reader.enterObject());
    std::string_view key;
    double number = 0;
    ASSERT_TRUE(reader.nextMember(key));
    EXPECT_EQ(key, "t");
    ASSERT_TRUE(reader.readNumber(number));
    EXPECT_EQ(number, 1);
    ASSERT_TRUE(reader.nextMember(key));
    // The escaped surrogate pair d83d, de00 is joined into one character of four UTF-8 bytes.
    EXPECT_EQ(key, "caf\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_FALSE(reader.readNull());  // a number is not null, and asking does not fail
    // The failed question about null consumed nothing, so the number is still there to be read.
    ASSERT_TRUE(reader.readNumber(number));
    EXPECT_EQ(number, -2.5);
    ASSERT_TRUE(reader.nextMember(key));
    EXPECT_EQ(key, "plain");
    EXPECT_TRUE(reader.readNull());
    ASSERT_TRUE(reader.nextMember(key));
    EXPECT_EQ(key, "n");
    ASSERT_TRUE(reader.enterArray());
    ASSERT_TRUE(reader.nextElement());
    EXPECT_FALSE(reader.enterObject());  // a number is not an object: the reader fails
    EXPECT_TRUE(reader.failed());
    // A failure is final. The array has another element, but the reader no longer offers it, and a
    // caller may check once after a loop instead of after every call.
    EXPECT_FALSE(reader.nextElement());
    EXPECT_FALSE(reader.atEnd());
}

TEST(JsonParseKeepingMember, MemberTextAsWrittenAndNumbersBeyondADouble) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        std::optional<std::string> member;  // the "id" member's text as written
    };
    const Case cases[] = {
        {R"({"id":1,"a":2})", "1"},
        {R"({ "id" : 1.50 , "a" : 2 })", "1.50"},  // digits kept, blanks around dropped
        {R"({"id":"a b\"c"})", R"("a b\"c")"},     // blanks inside a string kept
        {R"({"id":[1, {"x" : 2}], "z":0})", R"([1,{"x":2}])"},
        {R"({"\u0069d":7})", "7"},                                                // an escaped key is the same key
        {R"({"id":1,"id":12345678901234567890123})", "12345678901234567890123"},  // the last, as the value
        {R"({"idx":5,"i":6})", std::nullopt},
        {R"({"x":{"id":3},"y":[{"id":4}]})", std::nullopt},  // only the top level counts
        {R"([{"id":1}])", std::nullopt},
    };
    for (const auto& c : cases) {
        const Json::Parsed parsed = Json::parseKeepingMember(c.text, "id");
        EXPECT_EQ(parsed.memberText, c.member) << c.text;
        EXPECT_EQ(parsed.value, json::parse(c.text)) << c.text;
    }

    // Numbers beyond a double's range: infinite with their sign, wherever they are; one too close
    // to 0 is the parser's as it is.
    const Json::Parsed big = Json::parseKeepingMember(R"({"id":-1e400,"a":[1e999,2],"b":{"c":1E+309},"d":5})", "id");
    ASSERT_TRUE(big.value.is_object());
    EXPECT_EQ(big.memberText, "-1e400");
    EXPECT_EQ(big.value["id"], -inf);
    EXPECT_EQ(big.value["a"], json::array({inf, 2}));
    EXPECT_EQ(big.value["b"]["c"], inf);
    EXPECT_EQ(big.value["d"], 5);
    EXPECT_EQ(Json::parseKeepingMember(R"({"t":1e-400})", "id").value.is_discarded(),
              json::parse(R"({"t":1e-400})", nullptr, false).is_discarded());

    // Text that is not JSON gives a discarded value, as the parser does; also where a number that
    // is not one would be beyond a double's range.
    for (const char* bad : {"", "{", R"({"id":1,})", R"({"id":1e400,})", "nul", R"({"id":01e400})", R"({"a":[1.e400]})",
                            R"({"id":1e400-})", "[-0.5e+901E-7]"})
        EXPECT_TRUE(Json::parseKeepingMember(bad, "id").value.is_discarded()) << bad;
}

namespace {

// Whether two values are equal and of the same types throughout (a signed and an unsigned 5, or
// 0.0 and -0.0, are not).
bool same(const json& a, const json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_number_float()) {
        const double x = a.get<double>(), y = b.get<double>();
        return std::signbit(x) == std::signbit(y) && (x == y || (std::isnan(x) && std::isnan(y)));
    }
    if (a.is_array() || a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if ((a.is_object() && i.key() != j.key()) || !same(*i, *j)) return false;
        return true;
    }
    return a == b;
}

// Whether an infinite number stands anywhere in the value.
bool holdsInfinity(const json& v) {
    if (v.is_number_float()) return std::isinf(v.get<double>());
    for (const auto& element : v)
        if ((v.is_array() || v.is_object()) && holdsInfinity(element)) return true;
    return false;
}

// The reader's value of a whole text, nothing when it refuses the text.
std::optional<json> readerValue(std::string_view text) {
    Json::Reader reader(text);
    json value;
    if (!reader.readValue(value) || !reader.atEnd()) return std::nullopt;
    return value;
}

// Holds the reader (directly and through parseKeepingMember) to nlohmann's parser on one text:
// the same texts accepted, the same values built, except a number beyond a double's range.
void expectAsNlohmann(const std::string& text) {
    const json expected = json::parse(text, nullptr, false);
    const std::optional<json> direct = readerValue(text);
    const json kept = Json::parseKeepingMember(text, "id").value;
    if (expected.is_discarded()) {
        // Refused by nlohmann: the reader refuses it too, unless it read an infinite number there.
        if (direct) {
            EXPECT_TRUE(holdsInfinity(*direct)) << testing::PrintToString(text) << " " << direct->dump();
        }
        EXPECT_EQ(kept.is_discarded(), !direct) << testing::PrintToString(text);
        if (direct && !kept.is_discarded()) {
            EXPECT_TRUE(same(kept, *direct)) << testing::PrintToString(text);
        }
        return;
    }
    const bool bom = text.starts_with("\xEF\xBB\xBF");  // passed by nlohmann and parseKeepingMember
    if (!bom) {
        ASSERT_TRUE(direct) << testing::PrintToString(text);
        EXPECT_TRUE(same(*direct, expected)) << testing::PrintToString(text) << " " << direct->dump();
    }
    EXPECT_TRUE(same(kept, expected)) << testing::PrintToString(text) << " " << kept.dump();
}

}  // namespace

TEST(JsonReader, ReadsTheValuesNlohmannBuilds) {
    const std::string cases[] = {
        R"({"a":[1,-1,0,-0,2.5,-0.0,1E2,1e-2,true,false,null,"s"],"b":{"c":{}},"d":[]})",
        "9223372036854775807",   // the largest signed integer
        "9223372036854775808",   // unsigned from here
        "18446744073709551615",  // the largest unsigned integer
        "18446744073709551616",  // a double from here
        "-9223372036854775808",  // the smallest signed integer
        "-9223372036854775809",  // a double below it
        "1.7976931348623157e308",
        "1.7976931348623159e308",  // beyond the largest double once rounded
        "4.9e-324",
        "2e-324",  // rounds to 0
        "-1e-400",
        "1e400",
        "-1e400",
        "[1e999, -0e999, 0e-999, 1e-999]",
        "123456789012345678901234567890",
        R"({"a":1,"a":[2],"b":3,"a":{"c":4}})",  // the last member of a key
        R"({"id":1,"id":"two"})",
        R"("\u0000\u00e9\ud83d\ude00\/\b\f\n\r\t\"\\")",
        "\"\xF0\x9F\x98\x80\xE2\x82\xAC\xC3\xA9\"",
        "\xEF\xBB\xBF{\"id\":1}",  // a byte order mark
        "\xEF\xBB{\"id\":1}",
        " \t\r\n[ 1 , { \"x\" : [ ] } ] \n",
        "\"\xED\x9F\xBF\"",      // U+D7FF, just below the surrogates
        "\"\xF4\x8F\xBF\xBF\"",  // U+10FFFF
        "\"\xF4\x90\x80\x80\"",  // above it
        "\"\xC0\x80\"",          // an overlong NUL
        "\"\xE0\x9F\xBF\"",
        "\"\\uDBFF\\uDFFF\"",
        "\"\\uD800\\uD800\"",
    };
    for (const auto& text : cases) expectAsNlohmann(text);
}

TEST(JsonReader, AgreesWithNlohmannOnMutatedTexts) {
    // Every text one small edit away from a few JSON texts, with the bytes where a hand-written
    // reader and nlohmann could part: structure, number and escape characters, UTF-8 lead bytes.
    const std::string seeds[] = {
        R"({"jsonrpc":"2.0","id":12,"method":"tools/call","params":{"name":"top","arguments":{"limit":5}}})",
        R"([-0.5e+3,1E-7,0,18446744073709551615,true,null,"\u00e9\ud83d\ude00"])",
        "{\"a\":\"caf\xC3\xA9 \xF0\x9F\x98\x80\",\"b\":[{},[]],\"c\":-12}",
        R"({"id":-1e400,"a":[1E+309,2.5e-400]})",
    };
    const std::string bytes = "{}[],:\"\\-+.eE019 tfnu\x01\x7F\x80\xBF\xC3\xED\xF0\xF4\xFF";
    for (const std::string& seed : seeds) {
        for (std::size_t at = 0; at <= seed.size(); ++at) {
            if (at < seed.size()) {
                expectAsNlohmann(seed.substr(0, at) + seed.substr(at + 1));  // one byte left out
            }
            for (const char b : bytes) {
                std::string inserted = seed, replaced = seed;
                inserted.insert(at, 1, b);
                expectAsNlohmann(inserted);
                if (at < seed.size()) {
                    replaced[at] = b;
                    expectAsNlohmann(replaced);
                }
            }
            if (HasFailure()) return;  // one text that parts them is enough to show
        }
    }
}
