/*
 * Decodes, measures and repairs UTF-8 text in two independent ways. Splitting into user-perceived
 * characters and lower-casing decode with utf8proc through codePointAt, while validation and
 * repair use the byte-range scan in utf8Sequence. Both report at least one byte for malformed
 * input, so the loops move forward whatever the bytes are. Nothing is kept between calls.
 */
#include "Corvane/Text.h"

#include <utf8proc.h>

#include <utility>

namespace Corvane::Text {

std::pair<std::int32_t, std::size_t> codePointAt(std::string_view text, std::size_t pos) {
    // `pos` must not exceed the size, or the remaining length wraps. At the very end utf8proc
    // returns 0, which gives -1 and 1, so callers test `pos < text.size()` first.
    utf8proc_int32_t cp = -1;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                              static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
    if (n <= 0) return {-1, 1};
    return {cp, static_cast<std::size_t>(n)};
}

namespace {

// Calls `start(pos)` at the first byte of each user-perceived character, in order, until it
// returns false. Each byte that is not UTF-8 is a character of its own.
template <typename Start>
void eachCharacterStart(std::string_view text, Start&& start) {
    utf8proc_int32_t previous = -1;
    utf8proc_int32_t state = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        auto [cp, n] = codePointAt(text, pos);
        // The -1 tests come first so that utf8proc compares only two real code points; they also
        // make the first character a start. For 'e', U+0301 and a stray 0xFF the starts are 0 and
        // 3: the mark joins the 'e', the bad byte stands alone.
        if (cp < 0 || previous < 0 || utf8proc_grapheme_break_stateful(previous, cp, &state)) {
            if (!start(pos)) return;
        }
        // The state describes the run of code points so far; a bad byte ends that run.
        if (cp < 0) state = 0;
        previous = cp;
        pos += n;
    }
}

}  // namespace

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    eachCharacterStart(text, [&](std::size_t) {
        ++count;
        return true;
    });
    return count;
}

std::string prefixCharacters(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    std::size_t end = text.size();
    eachCharacterStart(text, [&](std::size_t pos) {
        // This is the start of the character after the last one wanted. A `count` of 0 gives an
        // empty string; a text of `count` characters or fewer never meets the condition and is
        // kept whole.
        if (seen == count) {
            end = pos;
            return false;
        }
        ++seen;
        return true;
    });
    return std::string(text.substr(0, end));
}

std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::size_t> starts;
    eachCharacterStart(text, [&](std::size_t pos) {
        starts.push_back(pos);
        return true;
    });
    std::vector<std::string_view> out;
    out.reserve(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // A character ends where the next one starts. The views point into the caller's bytes,
        // which must outlive them.
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        out.push_back(text.substr(starts[i], end - starts[i]));
    }
    return out;
}

bool isMark(std::int32_t codePoint) {
    switch (utf8proc_category(codePoint)) {
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_MC:
        case UTF8PROC_CATEGORY_ME: return true;
        default: return false;
    }
}

bool isSeparator(std::int32_t codePoint) {
    switch (utf8proc_category(codePoint)) {
        case UTF8PROC_CATEGORY_ZS:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP: return true;
        default: return false;
    }
}

std::string lowercased(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        auto [cp, n] = codePointAt(text, pos);
        if (cp < 0) {
            out.push_back(text[pos]);
        } else {
            // Four bytes hold any UTF-8 code point. The length can change: U+212A (three bytes)
            // becomes 'k' (one), so positions in the result need not match the input.
            utf8proc_uint8_t buffer[4];
            auto written = utf8proc_encode_char(utf8proc_tolower(cp), buffer);
            out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(written));
        }
        pos += n;
    }
    return out;
}

// Measures the UTF-8 sequence that starts with a byte of 0x80 or more at s[i]: its length when
// it is valid, else the length of its maximal invalid subpart (at least 1) and valid false.
std::size_t utf8Sequence(std::string_view s, std::size_t i, bool& valid) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;   // no overlong forms
        if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;   // no overlong forms
        if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        valid = false;
        return 1;
    }
    for (std::size_t j = i + 1; j < i + length; ++j) {
        // A byte past the end reads as 0, which fits no range, so a sequence cut short is invalid:
        // E2 82 at the end gives 2.
        auto b = j < s.size() ? static_cast<unsigned char>(s[j]) : 0;
        bool fits = j == i + 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
        if (!fits) {
            valid = false;
            // The byte that did not fit is not counted, so the caller reads it again as a possible
            // start: in E2 41 only E2 is rejected and 'A' survives.
            return j - i;
        }
    }
    valid = true;
    return length;
}

std::string validUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            out.push_back(bytes[i++]);
            continue;
        }
        bool valid = false;
        std::size_t length = utf8Sequence(bytes, i, valid);
        if (valid)
            out.append(bytes.substr(i, length));
        else
            out += "\xEF\xBF\xBD";
        i += length;
    }
    return out;
}

namespace {

// The bidirectional controls, which reorder the text around them when it is shown: the marks
// U+200E, U+200F and U+061C, the embeddings and overrides U+202A to U+202E and the isolates
// U+2066 to U+2069.
bool isBidiControl(std::string_view s) {
    if (s == "\xD8\x9C") return true;
    if (s.size() != 3 || static_cast<unsigned char>(s[0]) != 0xE2) return false;
    const auto b1 = static_cast<unsigned char>(s[1]), b2 = static_cast<unsigned char>(s[2]);
    // E2 80 leads U+2000 to U+203F and E2 81 leads U+2040 to U+207F, so the last byte alone
    // decides within each.
    if (b1 == 0x80) return b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE);
    return b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9;
}

}  // namespace

std::string withoutControls(std::string_view bytes) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F)
                out += replacement;
            else
                out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        bool valid = false;
        const std::size_t length = utf8Sequence(bytes, i, valid);
        const std::string_view sequence = bytes.substr(i, length);
        // C1 controls are C2 80 to C2 9F; C2 A0, the no-break space, is kept. The length test
        // comes first because a C2 without a continuation byte has no second byte to look at.
        const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(sequence[1]) < 0xA0;
        const bool separator = sequence == "\xE2\x80\xA8" || sequence == "\xE2\x80\xA9";
        if (valid && !c1 && !separator && !isBidiControl(sequence))
            out.append(sequence);
        else
            out += replacement;
        i += length;
    }
    return out;
}

bool isValidUTF8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        bool valid = false;
        i += utf8Sequence(bytes, i, valid);
        if (!valid) return false;
    }
    return true;
}

}  // namespace Corvane::Text
