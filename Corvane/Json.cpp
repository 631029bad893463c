/*
 * Turns nlohmann::json values into text and reads JSON text back, either into nlohmann::json or
 * piecemeal through a pull reader. Writing goes from render through a recursive Writer, which
 * shares the string and number appenders; one unwritable value abandons the whole text. Reading
 * moves a single cursor over text the Reader does not own, with a stack of open containers and a
 * failure flag that stays set, so callers may chain calls and test for failure once at the end.
 * Containers are entered first, then stepped through item by item, and each item must be consumed
 * before asking for the next.
 */
#include "Corvane/Json.h"
#include "Corvane/Text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <string_view>
#include <vector>

namespace Corvane::Json {
namespace {

// The pretty form indents, writes " : " after keys and escapes slashes; the compact form does none
// of these.
enum class Form { pretty, compact };

// Thrown from any depth of Writer's recursion and turned into an empty result by render, so
// half-written text is dropped.
struct CannotWrite {};

// U+FFFD in UTF-8, written in place of bytes that do not form a valid sequence.
void appendReplacement(std::string& out) { out += "\xEF\xBF\xBD"; }

// Appends s as a JSON string, repairing invalid UTF-8.
void appendString(std::string& out, std::string_view s, Form form) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            bool valid = false;
            // The length is used for invalid sequences too: it says how many bytes the single
            // replacement character stands for, and it must be at least 1 for the loop to advance.
            std::size_t length = Text::utf8Sequence(s, i, valid);
            if (valid)
                out.append(s, i, length);
            else
                appendReplacement(out);
            i += length;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '/' && form == Form::pretty) {
            out += "\\/";
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    out += '"';
}

}  // namespace

// Appends the shortest text that reads back as the same double, and leaves `out` untouched for
// infinity and NaN, which JSON cannot express. History's encoders rely on the false result to give
// up.
bool appendNumber(std::string& out, double value) {
    if (!std::isfinite(value)) return false;
    // Negative zero compares equal to 0 as well, so its sign is dropped here.
    if (value == 0) {
        out += '0';
        return true;
    }
    // Shortest round-trip digits, laid out with or without an exponent.
    char buffer[32];
    // Scientific form always has one digit before the point and an exponent, so the digits and the
    // scale can be picked apart below. For 1234.5 it gives 1.2345e+03.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (ec != std::errc{}) return false;
    const char* p = buffer;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    // Shortest round-trip output has at most 17 significant digits, so 24 places are enough.
    char digits[24];
    int k = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') digits[k++] = *p;
    int exponent = 0;
    // from_chars accepts a minus but no leading plus, so a plus after the "e" is stepped over.
    std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    // For 1234.5 the digits are 12345 and the exponent is 3, so point is 4 and the second branch
    // writes 1234.5.
    const int point = exponent + 1;  // digits before the decimal point
    // Whole numbers of up to 21 digits are padded with zeros: 1e20 has k = 1 and point = 21 and
    // gets 20 zeros. 1e21 has point = 22 and falls through to the exponent form.
    if (k <= point && point <= 21) {
        out.append(digits, k);
        out.append(point - k, '0');
    } else if (0 < point && point <= 21) {
        out.append(digits, point);
        out += '.';
        out.append(digits + point, k - point);
    } else if (-6 < point && point <= 0) {
        // Small fractions: 0.000001 has exponent -6 and point -5, giving five zeros after "0." and
        // then the 1. For 1e-7 point is -6, which is past the limit, so it is written as 1e-7.
        out += "0.";
        out.append(-point, '0');
        out.append(digits, k);
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits + 1, k - 1);
        }
        out += exponent < 0 ? "e-" : "e+";
        char e[8];
        // The sign is already written, so only the magnitude follows, without the zero padding
        // to_chars uses: e-07 becomes e-7.
        auto [eEnd, eEc] = std::to_chars(e, e + sizeof e, exponent < 0 ? -exponent : exponent);
        out.append(e, eEnd);
    }
    return true;
}

namespace {

// Writes one value; json objects keep their members sorted by key (bytewise, which for UTF-8
// is code point order), which is the order both forms use.
class Writer {
public:
    explicit Writer(Form form) : form_(form) {}

    // Appends to the text built so far and recurses through writeContainer; depth counts the
    // enclosing containers and matters only for indentation.
    void write(const nlohmann::json& v, int depth) {
        using T = nlohmann::json::value_t;
        switch (v.type()) {
            case T::null: out_ += "null"; return;
            case T::boolean: out_ += v.get<bool>() ? "true" : "false"; return;
            case T::number_integer: out_ += std::to_string(v.get<std::int64_t>()); return;
            case T::number_unsigned: out_ += std::to_string(v.get<std::uint64_t>()); return;
            case T::number_float:
                // A single infinite or NaN number anywhere in the tree makes the whole document
                // unwritable.
                if (!appendNumber(out_, v.get<double>())) throw CannotWrite{};
                return;
            case T::string: appendString(out_, v.get_ref<const std::string&>(), form_); return;
            case T::array: writeContainer(v, depth, '[', ']'); return;
            case T::object: writeContainer(v, depth, '{', '}'); return;
            // Binary and discarded values have no JSON text.
            default: throw CannotWrite{};
        }
    }

    // Moves the text out, so a Writer serves for one document.
    std::string take() { return std::move(out_); }

private:
    void lineBreak(int depth) {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    void writeContainer(const nlohmann::json& v, int depth, char open, char close) {
        out_ += open;
        // Empty containers stay on one line as {} or [] in both forms.
        if (v.empty()) {
            out_ += close;
            return;
        }
        bool first = true;
        for (auto it = v.cbegin(); it != v.cend(); ++it) {
            if (!first) out_ += ',';
            first = false;
            if (form_ == Form::pretty) lineBreak(depth + 1);
            // Only objects have keys; nlohmann's iterator throws when key() is asked of an array
            // element.
            if (v.is_object()) {
                appendString(out_, it.key(), form_);
                out_ += form_ == Form::pretty ? " : " : ":";
            }
            write(it.value(), depth + 1);
        }
        // The closing bracket lines up with the line that opened the container, one level left of
        // its items.
        if (form_ == Form::pretty) lineBreak(depth);
        out_ += close;
    }

    Form form_;
    std::string out_;
};

std::optional<std::string> render(const nlohmann::json& value, Form form) {
    try {
        Writer writer(form);
        writer.write(value, 0);
        return writer.take();
    } catch (const CannotWrite&) {
        return std::nullopt;
    }
}

}  // namespace

// An unwritable value yields an empty object rather than partial text. Callers that must tell this
// from a real empty object need tryCompact.
std::string pretty(const nlohmann::json& value) { return render(value, Form::pretty).value_or("{}"); }

std::string compact(const nlohmann::json& value) { return render(value, Form::compact).value_or("{}"); }

std::optional<std::string> tryCompact(const nlohmann::json& value) { return render(value, Form::compact); }

// Rounds to one decimal from the exact binary value, not by multiplying by 10: 0.15 is stored
// slightly below 0.15 and gives 0.1, where rounding 0.15 * 10 would give 0.2. Infinity and NaN
// pass through and make a later write fail.
nlohmann::json decimal(double value) {
    // "%.1f" without the locale's decimal separator: the exact value rounded to one digit.
    if (!std::isfinite(value)) return value;
    // The largest double has 309 digits before the point, so sign, point and one decimal fit
    // easily.
    char text[512];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    double rounded = value;
    if (ec == std::errc{}) std::from_chars(text, end, rounded);
    return rounded;
}

// Reader

namespace {

using Text::hexValue;
using Text::isDigit;

// Expects a code point that is not a surrogate; readString has joined or rejected those before
// calling. The first byte carries the length and the top bits, each later byte six more bits:
// U+00E9 becomes C3 A9.
void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

// Keeps pointers into the text, so the text must outlive the reader and every string view taken
// from it.
Reader::Reader(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

// Marks the reader as failed for good and returns false, so that callers can write `return
// fail()`. Nothing here resets the flag.
bool Reader::fail() {
    failed_ = true;
    return false;
}

void Reader::skipBlanks() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
}

// Consumes one structural character after optional blanks. Testing failed_ here stops everything
// built on it once an earlier read has gone wrong.
bool Reader::expect(char c) {
    skipBlanks();
    if (failed_ || p_ == end_ || *p_ != c) return fail();
    ++p_;
    return true;
}

bool Reader::enter(char open, char close) {
    if (!expect(open)) return false;
    // The depth limit also bounds the recursion of skipValue and readValue, so deeply nested input
    // fails instead of exhausting the stack.
    if (open_.size() >= maxDepth) return fail();
    // Remembers the bracket that must close this container and that no item has been read yet.
    open_.push_back({close, true});
    return true;
}

bool Reader::enterObject() { return enter('{', '}'); }

bool Reader::enterArray() { return enter('[', ']'); }

// Returns true when an item follows. False means either the end of the container or a failure, so
// loops have to check failed_ afterwards. Asking for the wrong kind of container, or with none
// open, is a failure.
bool Reader::nextItem(char close) {
    skipBlanks();
    if (failed_ || open_.empty() || open_.back().close != close || p_ == end_) return fail();
    if (*p_ == close) {
        ++p_;
        open_.pop_back();
        return false;
    }
    // The first item has no comma before it; each later one requires it. A trailing comma as in
    // [1,] passes here, and then fails when the caller tries to read a value at the bracket.
    if (open_.back().first) {
        open_.back().first = false;
        return true;
    }
    return expect(',');
}

// Leaves the cursor just after the colon, at the value. The key may live in scratch_, which a
// later string read can overwrite, so callers that need it past the value must copy it.
bool Reader::nextMember(std::string_view& key) {
    if (!nextItem('}')) return false;
    return readString(key) && expect(':');
}

bool Reader::nextElement() { return nextItem(']'); }

// The result points either into the input or into scratch_, so it is good only until the next
// string is read. Unlike the writer, which repairs bad UTF-8, this fails on it.
bool Reader::readString(std::string_view& out) {
    if (!expect('"')) return false;
    // Plain ASCII without escapes is handed out in place.
    const char* start = p_;
    const char* q = p_;
    while (q < end_ && *q != '"' && *q != '\\' && static_cast<unsigned char>(*q) >= 0x20 &&
           static_cast<unsigned char>(*q) < 0x80)
        ++q;
    if (q < end_ && *q == '"') {
        out = std::string_view(start, q - start);
        p_ = q + 1;
        return true;
    }
    // Something needs decoding or checking: keep the plain prefix already scanned and continue
    // byte by byte from there.
    scratch_.assign(start, q);
    p_ = q;
    while (true) {
        if (p_ == end_) return fail();
        auto c = static_cast<unsigned char>(*p_);
        if (c == '"') {
            ++p_;
            out = scratch_;
            return true;
        }
        // JSON requires control characters inside strings to be escaped.
        if (c < 0x20) return fail();
        if (c >= 0x80) {
            bool valid = false;
            std::size_t length = Text::utf8Sequence(std::string_view(p_, end_ - p_), 0, valid);
            if (!valid) return fail();
            scratch_.append(p_, length);
            p_ += length;
            continue;
        }
        if (c != '\\') {
            scratch_ += static_cast<char>(c);
            ++p_;
            continue;
        }
        if (++p_ == end_) return fail();
        char e = *p_++;
        switch (e) {
            case '"': scratch_ += '"'; break;
            case '\\': scratch_ += '\\'; break;
            case '/': scratch_ += '/'; break;
            case 'b': scratch_ += '\b'; break;
            case 'f': scratch_ += '\f'; break;
            case 'n': scratch_ += '\n'; break;
            case 'r': scratch_ += '\r'; break;
            case 't': scratch_ += '\t'; break;
            case 'u': {
                // Reads four hex digits and moves the cursor only when all four are valid.
                auto hex4 = [&](char32_t& unit) {
                    if (end_ - p_ < 4) return false;
                    unit = 0;
                    for (int i = 0; i < 4; ++i) {
                        int h = hexValue(p_[i]);
                        if (h < 0) return false;
                        unit = unit * 16 + static_cast<char32_t>(h);
                    }
                    p_ += 4;
                    return true;
                };
                char32_t unit = 0;
                if (!hex4(unit)) return fail();
                if (unit >= 0xDC00 && unit <= 0xDFFF) return fail();  // a lone low surrogate
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    char32_t low = 0;
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return fail();
                    p_ += 2;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return fail();
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUTF8(scratch_, unit);
                break;
            }
            default: return fail();
        }
    }
}

// Finds where a number in JSON's grammar ends without consuming it; null means there is none, and
// the caller decides whether that is a failure. `integer` turns false with a fraction or an
// exponent, so 1e2 does not count as one.
const char* Reader::numberEnd(bool& integer) {
    skipBlanks();
    if (failed_) return nullptr;
    const char* q = p_;
    integer = true;
    if (q < end_ && *q == '-') ++q;
    if (q == end_ || !isDigit(*q)) return nullptr;
    // A leading zero stands alone: for 012 the number ends after the 0, and the leftover 12 makes
    // the next structural read or atEnd fail.
    if (*q == '0') {
        ++q;
    } else {
        while (q < end_ && isDigit(*q)) ++q;
    }
    if (q < end_ && *q == '.') {
        integer = false;
        ++q;
        if (q == end_ || !isDigit(*q)) return nullptr;
        while (q < end_ && isDigit(*q)) ++q;
    }
    if (q < end_ && (*q == 'e' || *q == 'E')) {
        integer = false;
        ++q;
        if (q < end_ && (*q == '+' || *q == '-')) ++q;
        if (q == end_ || !isDigit(*q)) return nullptr;
        while (q < end_ && isDigit(*q)) ++q;
    }
    return q;
}

// Leaves `out` unchanged on failure. Numbers outside a double's range fail here, while readValue
// turns them into infinity or zero.
bool Reader::readNumber(double& out) {
    bool integer = false;
    const char* q = numberEnd(integer);
    if (!q) return fail();
    double value = 0;
    auto [stop, ec] = std::from_chars(p_, q, value);
    if (ec != std::errc{} || stop != q) return fail();
    out = value;
    p_ = q;
    return true;
}

// A mismatch does not mark the reader as failed, so a caller can test for null first and then read
// another type from the same place.
bool Reader::readNull() {
    skipBlanks();
    if (failed_ || end_ - p_ < 4 || std::string_view(p_, 4) != "null") return false;
    p_ += 4;
    return true;
}

// Passes over one value of any kind while still checking its syntax, including string escapes and
// number range.
bool Reader::skipValue() {
    skipBlanks();
    if (failed_ || p_ == end_) return fail();
    switch (*p_) {
        case '{': {
            if (!enterObject()) return false;
            std::string_view key;
            while (nextMember(key))
                if (!skipValue()) return false;
            // The loop also ends when nextMember fails, so the flag decides which it was.
            return !failed_;
        }
        case '[':
            if (!enterArray()) return false;
            while (nextElement())
                if (!skipValue()) return false;
            return !failed_;
        case '"': {
            std::string_view text;
            return readString(text);
        }
        case 't':
        case 'f': {
            std::string_view word = *p_ == 't' ? "true" : "false";
            if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
                return fail();
            p_ += word.size();
            return true;
        }
        case 'n': return readNull() || fail();
        default: {
            double ignored = 0;
            return readNumber(ignored);
        }
    }
}

// Meeting a container fails the reader for good rather than leaving it to be read another way.
bool Reader::skipScalar() {
    skipBlanks();
    if (!failed_ && p_ != end_ && (*p_ == '{' || *p_ == '[')) return fail();
    return skipValue();
}

namespace {

// Whether a JSON number too large or too small for a double is too large (not merely too close
// to 0): its decimal exponent, from the digits and the written exponent, is above 0.
bool overflows(std::string_view number) {
    std::size_t i = number.front() == '-' ? 1 : 0;
    long long exponent = 0;
    bool seenDigit = false;
    long long leading = 0;  // digits before the point, leading zeros left out
    long long zerosAfterPoint = 0;
    bool point = false;
    for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
        const char c = number[i];
        if (c == '.') {
            point = true;
        } else if (!point) {
            // Leading zeros do not count, but zeros after the first other digit do: 0100 would
            // count three digits.
            if (c != '0' || seenDigit) {
                seenDigit = true;
                ++leading;
            }
        } else if (!seenDigit) {
            if (c == '0')
                ++zerosAfterPoint;
            else
                seenDigit = true;
        }
    }
    if (!seenDigit) return false;  // zero
    if (i < number.size()) {
        ++i;
        bool negative = false;
        if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
        // The cap keeps an absurdly long exponent from overflowing the integer while leaving it
        // large enough to decide the sign.
        for (; i < number.size() && isDigit(number[i]); ++i)
            exponent = std::min<long long>(exponent * 10 + (number[i] - '0'), 1LL << 40);
        if (negative) exponent = -exponent;
    }
    // The power of ten of the first nonzero digit: 123.4 gives 2 and 0.001 gives -3. So 1e400 sums
    // to 400 and counts as too large, while 0.001e-400 sums to -403 and does not.
    const long long magnitude = leading > 0 ? leading - 1 : -(zerosAfterPoint + 1);
    return magnitude + exponent > 0;
}

// A number's value as nlohmann's parser builds it: an integer that fits 64 bits as a signed
// (written with "-") or unsigned integer, anything else as the nearest double; beyond a double's
// range an infinite double of its sign, too close to 0 for one a zero of its sign.
nlohmann::json numberValue(std::string_view number, bool integer) {
    const char* first = number.data();
    const char* last = first + number.size();
    // An integer that does not fit falls through to the double below: 18446744073709551615 stays
    // unsigned, one more becomes a double.
    if (integer) {
        if (number.front() == '-') {
            std::int64_t value = 0;
            auto [stop, ec] = std::from_chars(first, last, value);
            if (ec == std::errc{} && stop == last) return value;
        } else {
            std::uint64_t value = 0;
            auto [stop, ec] = std::from_chars(first, last, value);
            if (ec == std::errc{} && stop == last) return value;
        }
    }
    double value = 0;
    auto [stop, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range) {
        const bool negative = number.front() == '-';
        if (overflows(number))
            return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return negative ? -0.0 : 0.0;
    }
    return value;
}

}  // namespace

// Builds a whole value recursively. On failure `out` may hold the part read so far, so it is
// usable only when the result is true.
bool Reader::readValue(nlohmann::json& out) {
    skipBlanks();
    if (failed_ || p_ == end_) return fail();
    switch (*p_) {
        case '{': {
            if (!enterObject()) return false;
            out = nlohmann::json::object();
            std::string_view key;
            while (nextMember(key)) {
                // Copied before the value is read, because strings inside the value may overwrite
                // the buffer the key points to.
                std::string name(key);
                nlohmann::json value;
                if (!readValue(value)) return false;
                out[name] = std::move(value);  // a later member of the same key replaces an earlier one
            }
            return !failed_;
        }
        case '[': {
            if (!enterArray()) return false;
            out = nlohmann::json::array();
            while (nextElement()) {
                nlohmann::json value;
                if (!readValue(value)) return false;
                out.push_back(std::move(value));
            }
            return !failed_;
        }
        case '"': {
            std::string_view text;
            if (!readString(text)) return false;
            out = std::string(text);
            return true;
        }
        case 't':
        case 'f': {
            // Taken before skipValue, which checks the full word and moves the cursor past it.
            const bool truth = *p_ == 't';
            if (!skipValue()) return false;
            out = truth;
            return true;
        }
        case 'n':
            if (!readNull()) return fail();
            out = nullptr;
            return true;
        default: {
            bool integer = false;
            const char* q = numberEnd(integer);
            if (!q) return fail();
            out = numberValue(std::string_view(p_, q - p_), integer);
            p_ = q;
            return true;
        }
    }
}


// True only when nothing has failed, every container entered was stepped through to its close and
// just blanks remain. This is what rejects text after a complete value.
bool Reader::atEnd() {
    skipBlanks();
    return !failed_ && open_.empty() && p_ == end_;
}

namespace {

bool isJSONBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A value's text with the blanks between its tokens dropped; strings stay as they are.
std::string withoutBlanks(std::string_view written) {
    std::string text;
    bool inString = false, escaped = false;
    for (const char c : written) {
        if (inString) {
            // Tracking the escape keeps an escaped quote from ending the string, and lets the
            // quote after an escaped backslash end it.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (isJSONBlank(c)) {
            continue;
        }
        text += c;
    }
    return text;
}

}  // namespace

// Parses the whole text and also keeps the written form of one top-level member, whose number
// spellings the parsed value would lose. The member text is absent when the key is missing or the
// top level is not an object; a failed parse gives a discarded value.
Parsed parseKeepingMember(const std::string& text, std::string_view key) {
    std::string_view json = text;
    if (json.starts_with("\xEF\xBB\xBF")) json.remove_prefix(3);  // a byte order mark, which nlohmann passes by
    Reader reader(json);
    Parsed out;
    const std::size_t first = json.find_first_not_of(" \t\n\r");
    bool read = false;
    if (first != std::string_view::npos && json[first] == '{') {
        // The top-level object member by member, to keep the text of `key`'s.
        reader.enterObject();
        out.value = nlohmann::json::object();
        std::string_view name;
        while (reader.nextMember(name)) {
            const std::string member(name);
            // The cursor is just past the colon, so the slice may start with blanks, which
            // withoutBlanks removes.
            const std::size_t from = reader.offset();
            nlohmann::json value;
            if (!reader.readValue(value)) break;
            // With a repeated key the last one wins, both here and in the value, so the two stay
            // in step.
            if (member == key) out.memberText = withoutBlanks(json.substr(from, reader.offset() - from));
            out.value[member] = std::move(value);
        }
        read = !reader.failed();
    } else {
        read = reader.readValue(out.value);
    }
    // Text left over after the value counts as failure too, and any member text already collected
    // is dropped with the rest.
    if (!read || !reader.atEnd()) return {nlohmann::json(nlohmann::json::value_t::discarded), std::nullopt};
    return out;
}

}  // namespace Corvane::Json
