#pragma once
// The JSON writer: the two exact text forms this program emits, over nlohmann::json values.
//
//   std::string Json::pretty(const nlohmann::json& value);
//   std::string Json::compact(const nlohmann::json& value);
//   std::string Json::compact(const nlohmann::ordered_json& value);
//   std::optional<std::string> Json::tryCompact(const nlohmann::json& value);
//   std::optional<std::string> Json::tryCompact(const nlohmann::ordered_json& value);
//   nlohmann::json Json::decimal(double value);
//
// pretty: two blanks of indent a level, one member or element a line, " : " between key and
// value, keys in ascending character (code point) order, every "/" in a string written "\/";
// an empty array or object is written "[]" or "{}".
// compact: no blanks or line breaks between tokens, slashes plain; an ordered_json keeps its
// members in insertion order, a json has them sorted.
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

#include <optional>
#include <string>

namespace Corvane::Json {

std::string pretty(const nlohmann::json& value);
std::string compact(const nlohmann::json& value);
std::string compact(const nlohmann::ordered_json& value);
std::optional<std::string> tryCompact(const nlohmann::json& value);
std::optional<std::string> tryCompact(const nlohmann::ordered_json& value);

// A decimal of one fraction digit: the number whose text is what "%.1f" prints for `value`, so
// that 2.4 is written 2.4 and 16.0 is written 16.
nlohmann::json decimal(double value);

}  // namespace Corvane::Json
