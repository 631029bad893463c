/*
 * Cuts numbers, lines and words out of text held in memory, and lists directories in natural
 * order. Parsers work on views and report failure as an empty optional, never as a zero.
 * takeUnsigned is the one integer reader: parseUnsigned adds the demand that nothing is left over,
 * parseSigned adds a sign, and keyedNumber runs it on what lineAfter finds. Views handed back
 * point into the caller's text, which must outlive them.
 */
#include "Corvane/platform/linux/Fields.h"

#include <dirent.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "Corvane/Text.h"

namespace Corvane::Platform::Linux {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
using Text::isDigit;

// Natural order: runs of digits compare by value, everything else by character.
bool naturalLess(const std::string& a, const std::string& b) {
    // i and j advance separately, because equal numbers may differ in length: "a07" and "a7"
    // compare equal here, so neither sorts before the other.
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && isDigit(a[ie])) ++ie;
            while (je < b.size() && isDigit(b[je])) ++je;
            std::string_view na(a.data() + i, ie - i), nb(b.data() + j, je - j);
            while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
            // With leading zeros gone, the longer run is the larger number, so 2 comes before 10.
            // Comparing text instead of converting it means that no run is too long.
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // One name is used up here, and the one with nothing left goes first: "cpu" before "cpu0".
    return a.size() - i < b.size() - j;
}

}  // namespace

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<std::uint64_t> takeUnsigned(std::string_view& text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    if (text.empty() || !isDigit(text.front())) return std::nullopt;
    std::uint64_t value = 0;
    while (!text.empty() && isDigit(text.front())) {
        unsigned digit = static_cast<unsigned>(text.front() - '0');
        // Tested before multiplying, since unsigned overflow would wrap silently. At
        // 1844674407370955161 a next digit of 5 still fits and 6 does not. On this failure the
        // digits already read stay consumed.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
        text.remove_prefix(1);
    }
    return value;
}

std::optional<std::uint64_t> parseUnsigned(std::string_view text) {
    text = trimmed(text);
    auto value = takeUnsigned(text);
    // Leftover text fails the whole parse: "12 kB" gives nothing here, while takeUnsigned would
    // give 12.
    if (!value || !text.empty()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseSigned(std::string_view text) {
    text = trimmed(text);
    bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    auto value = parseUnsigned(text);
    // The limit applies to the magnitude, so negating cannot overflow; the lowest int64 value is
    // therefore refused.
    if (!value || *value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    auto v = static_cast<std::int64_t>(*value);
    return negative ? -v : v;
}

std::optional<double> parseDouble(std::string_view text) {
    // from_chars reads "." as the decimal point whatever locale the process runs in.
    text = trimmed(text);
    // from_chars does not accept a leading plus sign.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", hence the check for a finite value.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::string_view> lineAfter(std::string_view text, std::string_view key, std::string_view separators) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // The line must be longer than the key so that a separator can be looked at. That
        // character also keeps "Pss" from matching "Pss_Anon:".
        if (line.size() > key.size() && line.substr(0, key.size()) == key &&
            separators.find(line[key.size()]) != std::string_view::npos)
            return line.substr(key.size() + 1);
        at = end + 1;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> keyedNumber(std::string_view text, std::string_view key) {
    auto rest = lineAfter(text, key, ":");
    if (!rest) return std::nullopt;
    return takeUnsigned(*rest);
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !isBlank(text[i])) ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

std::vector<std::string> listDirectory(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), naturalLess);
    return names;
}

std::vector<unsigned> numberedEntries(const std::string& path, std::string_view prefix, std::string_view suffix) {
    std::vector<unsigned> numbers;
    for (const auto& name : listDirectory(path)) {
        std::string_view n(name);
        // The strict length check leaves at least one character for the number and keeps prefix
        // and suffix from overlapping.
        if (n.size() <= prefix.size() + suffix.size() || n.substr(0, prefix.size()) != prefix ||
            n.substr(n.size() - suffix.size()) != suffix)
            continue;
        auto number = parseUnsigned(n.substr(prefix.size(), n.size() - prefix.size() - suffix.size()));
        if (number && *number <= std::numeric_limits<unsigned>::max())
            numbers.push_back(static_cast<unsigned>(*number));
    }
    // Names such as "cpu1" and "cpu01" give the same number, and unique drops only neighbours, so
    // sorting comes first.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

}  // namespace Corvane::Platform::Linux
