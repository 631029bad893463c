#pragma once
// Unicode text measures shared by the checks, the sensors and the agents' answers.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <string>
#include <string_view>

namespace Corvane::Text {

// The code point that starts at byte `pos` and its length in bytes; -1 and 1 for a byte that
// starts no valid UTF-8 sequence.
std::pair<std::int32_t, std::size_t> codePointAt(std::string_view text, std::size_t pos);

// Length in user-perceived characters (grapheme clusters); each byte that is not UTF-8 counts as one.
std::size_t characterCount(std::string_view text);

// Unicode lower-casing, code point by code point; bytes that are not UTF-8 are kept as they are.
std::string lowercased(std::string_view text);

}  // namespace Corvane::Text
