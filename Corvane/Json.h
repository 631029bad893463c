#pragma once
// The JSON writer: the two exact text forms this program emits, over nlohmann::json values.
//
//   std::string Json::pretty(const nlohmann::json& value);
//   std::string Json::compact(const nlohmann::json& value);
//   std::optional<std::string> Json::tryCompact(const nlohmann::json& value);
//   nlohmann::json Json::decimal(double value);
//   bool Json::appendNumber(std::string& out, double value);
//   class Json::Reader;                              // a strict reader, below
//   Json::Parsed Json::parseKeepingMember(text, key); // a parse that keeps a member's text, below
//
// pretty: two blanks of indent a level, one member or element a line, " : " between key and
// value, keys in ascending character (code point) order, every "/" in a string written "\/";
// an empty array or object is written "[]" or "{}".
// compact: no blanks or line breaks between tokens, slashes plain, keys in the same order.
//
// Both forms write strings with '"' and '\' escaped by a backslash and every character below
// U+0020 as \u00xx (lower-case hex); other characters are written as UTF-8, and a byte sequence
// that is not valid UTF-8 is written as U+FFFD, one per maximal invalid subpart. Integers are
// written as they are. A double is written in the shortest form that reads back as the same
// double: plain digits from 1e-6 up to below 1e21 ("16", "2.4", "0.000123"), an exponent
// outside that range ("1e+21", "1.5e-7"); -0 is written "0". A value that cannot be written
// (an infinite or NaN double, binary data) makes pretty and compact answer "{}" and tryCompact
// answer nothing.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvane::Json {

std::string pretty(const nlohmann::json& value);
std::string compact(const nlohmann::json& value);
std::optional<std::string> tryCompact(const nlohmann::json& value);

// A decimal of one fraction digit: the number whose text is what "%.1f" prints for `value`, so
// that 2.4 is written 2.4 and 16.0 is written 16.
nlohmann::json decimal(double value);

// Appends a double in the number form above; false, with nothing appended, when it is
// infinite or NaN.
bool appendNumber(std::string& out, double value);

// Reads one JSON text (RFC 8259: strict grammar, valid UTF-8, nothing but blanks after the
// value) piece by piece, for documents whose shape the caller knows, or value by value.
// Every call answers false when the text does not hold what was asked for there; from then on
// the reader has failed and answers false to everything.
//
//   Json::Reader r(text);
//   if (!r.enterObject()) return fail;
//   std::string_view key;
//   while (r.nextMember(key)) { if (key == "n") r.readNumber(n); else r.skipValue(); }
//   if (r.failed() || !r.atEnd()) return fail;
//
// The reader and nlohmann::json::parse read one language: a text that one accepts the other
// accepts, and readValue builds the value nlohmann builds, equal and of the same types. The only
// differences, both on purpose: a number beyond a double's range, which nlohmann refuses, is read
// by readValue as an infinite double of its sign (readNumber refuses it, and also one too close
// to 0 for a double, which nlohmann and readValue read as 0); containers nested deeper than
// maxDepth fail the reader. nlohmann also passes by a byte order mark before the text, which the
// reader does not (parseKeepingMember does). tests/json holds both to this.

// Parses one JSON text with the Reader's readValue: the value nlohmann::json::parse builds without
// exceptions (a discarded value when the text is not JSON), except as said above. Also answers
// the text of the top-level object's member `key` exactly as written, blanks between its tokens
// dropped (the last such member's, when there are several, as the value holds the last), so that
// it can be echoed with no number in it changed; nothing when the top level holds no such member.
struct Parsed {
    nlohmann::json value;
    std::optional<std::string> memberText;
};
Parsed parseKeepingMember(const std::string& text, std::string_view key);

class Reader {
public:
    explicit Reader(std::string_view text);

    bool failed() const { return failed_; }

    // Consumes the "{" or "[" that must come next.
    bool enterObject();
    bool enterArray();
    // Moves to the next member of the innermost open object, setting `key` (valid until the
    // next call) and leaving the reader at the member's value, which the caller must then
    // read or skip; false at the closing "}" (consumed) or on an error.
    bool nextMember(std::string_view& key);
    // Moves to the next element of the innermost open array; false at the closing "]".
    bool nextElement();
    // A number that fits a double (integers included).
    bool readNumber(double& out);
    // Consumes a null when one comes next and answers whether it did; never fails the reader.
    bool readNull();
    // Reads past one value of any kind.
    bool skipValue();
    // Reads one value of any kind as nlohmann::json::parse builds it (see above): an integer that
    // fits 64 bits as a signed (written with "-") or unsigned integer, every other number as a
    // double, a later member of an object replacing an earlier one of the same key.
    bool readValue(nlohmann::json& out);
    // Reads past one string, number, true, false or null; an object or an array fails the reader.
    bool skipScalar();
    // True when only blanks are left after the value.
    bool atEnd();
    // How many bytes of the text the reader has consumed; once it has failed, where it stopped.
    std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }

    // Containers nested deeper than this fail the reader.
    static constexpr std::size_t maxDepth = 512;

private:
    bool fail();
    void skipBlanks();
    bool expect(char c);
    bool readString(std::string_view& out);
    // The end of the number that comes next (nullptr when none does), and whether it is written
    // as an integer (no fraction, no exponent); the reader stays before it.
    const char* numberEnd(bool& integer);
    bool enter(char open, char close);
    bool nextItem(char close);

    struct Open {
        char close;  // '}' or ']'
        bool first;  // no item read yet
    };

    const char* begin_;
    const char* p_;
    const char* end_;
    bool failed_ = false;
    std::vector<Open> open_;
    std::string scratch_;
};

}  // namespace Corvane::Json
