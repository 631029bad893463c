#pragma once
// Unicode text measures shared by the checks, the sensors and the agents' answers, and the ASCII
// digit classes of the formats the program reads.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

namespace Corvane::Text {

// The code point that starts at byte `pos` and its length in bytes; -1 and 1 for a byte that
// starts no valid UTF-8 sequence.
std::pair<std::int32_t, std::size_t> codePointAt(std::string_view text, std::size_t pos);

// Length in user-perceived characters (grapheme clusters); each byte that is not UTF-8 counts as one.
std::size_t characterCount(std::string_view text);

// The first `count` user-perceived characters (grapheme clusters) of the text, split as
// characterCount counts them.
std::string prefixCharacters(std::string_view text, std::size_t count);

// The user-perceived characters (grapheme clusters) of the text in order, split as characterCount
// counts them; together they are the whole text.
std::vector<std::string_view> characters(std::string_view text);

// A combining mark (Unicode's Mn, Mc and Me): drawn on the character before it.
bool isMark(std::int32_t codePoint);

// A separator (Unicode's Zs, Zl and Zp): a blank between words, the no-break space among them.
bool isSeparator(std::int32_t codePoint);

// Unicode lower-casing, code point by code point; bytes that are not UTF-8 are kept as they are.
std::string lowercased(std::string_view text);

// Measures the UTF-8 sequence that starts with a byte of 0x80 or more at s[i]: its length when it
// is valid, else the length of its maximal invalid subpart (at least 1) and valid false.
std::size_t utf8Sequence(std::string_view s, std::size_t i, bool& valid);

// The bytes as UTF-8, each maximal invalid subpart replaced by one U+FFFD.
std::string validUTF8(std::string_view bytes);

// The bytes as UTF-8, repaired as by validUTF8, with every control character (C0 and DEL, C1)
// and the line and paragraph separators (U+2028, U+2029) replaced by U+FFFD: text for names
// that others choose (paths, arguments, display names), which can then break no line.
std::string withoutControls(std::string_view bytes);

// Whether the bytes are UTF-8 throughout.
bool isValidUTF8(std::string_view bytes);

// An ASCII letter of either case, whatever the locale says.
constexpr bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An ASCII decimal digit, whatever the locale says.
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of an ASCII hexadecimal digit of either case; -1 for any other character.
constexpr int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace Corvane::Text
