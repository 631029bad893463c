#pragma once
// Parsing helpers for the text files of procfs and sysfs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvane::Platform::Linux {

// The text without leading and trailing blanks (space, tab, line feed, carriage return).
std::string_view trimmed(std::string_view text);

// The unsigned decimal at the start of `text` after blanks; consumes it. Nothing when there is
// no digit or the number does not fit.
std::optional<std::uint64_t> takeUnsigned(std::string_view& text);

// The whole of `text`, trimmed of blanks, as an unsigned or signed decimal or a double.
std::optional<std::uint64_t> parseUnsigned(std::string_view text);
std::optional<std::int64_t> parseSigned(std::string_view text);
std::optional<double> parseDouble(std::string_view text);

// The rest of the first line of `text` that starts with `key` directly followed by one of the
// characters of `separators`, the separator left out; nothing when no line does.
std::optional<std::string_view> lineAfter(std::string_view text, std::string_view key, std::string_view separators);

// The number on the line "key: number ..." of a text such as /proc/meminfo or /proc/PID/status;
// nothing when the line is missing or its value is not a number.
std::optional<std::uint64_t> keyedNumber(std::string_view text, std::string_view key);

// The text split at blanks, empty pieces dropped.
std::vector<std::string_view> words(std::string_view text);

// Names in a directory (without "." and ".."), sorted so that embedded numbers compare by value
// ("hwmon2" before "hwmon10"); empty when it cannot be read.
std::vector<std::string> listDirectory(const std::string& path);

// The numbered entries "<prefix><N><suffix>" of a directory, as their numbers in ascending order.
std::vector<unsigned> numberedEntries(const std::string& path, std::string_view prefix, std::string_view suffix);

}  // namespace Corvane::Platform::Linux
