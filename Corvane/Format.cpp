#include "Corvane/Format.h"

#include <cmath>
#include <charconv>
#include <limits>

namespace Corvane::Format {

namespace {

// A whole double as an integer: values outside the signed 64-bit range saturate and
// not-a-number gives 0, so an out-of-contract argument still yields a readable number.
Int saturated(double whole) {
    if (std::isnan(whole)) return 0;
    if (whole >= 9223372036854775807.0) return std::numeric_limits<Int>::max();
    if (whole <= -9223372036854775808.0) return std::numeric_limits<Int>::min();
    return static_cast<Int>(whole);
}

// Nearest integer, halves away from zero.
Int rounded(double x) { return saturated(std::round(x)); }

// Toward zero.
Int truncated(double x) { return saturated(std::trunc(x)); }

// The value with `digits` decimals, as "%.1f" or "%.0f" prints it in the C locale: always "." as
// the separator, whatever locale the process has set (a GUI toolkit sets the user's).
std::string fixed(double value, int digits) {
    char buffer[400];  // room for the largest double in full
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    if (ec != std::errc{}) return "0";
    return std::string(buffer, end);
}

// One decimal, without a trailing ".0".
std::string trim(double x) {
    const double y = std::round(x * 10) / 10;
    if (!std::isfinite(y) || y == std::round(y)) return std::to_string(rounded(y));
    return fixed(y, 1);
}

constexpr double kKiB = 1024.0;
constexpr double kMiB = kKiB * 1024;
constexpr double kGiB = kMiB * 1024;

}  // namespace

std::string memory(Bytes bytes) {
    const double g = static_cast<double>(bytes) / kGiB;
    if (g >= 10) return std::to_string(rounded(g)) + " GB";
    if (g >= 1) return trim(g) + " GB";
    const double m = static_cast<double>(bytes) / kMiB;
    if (m < 1) return "0 MB";
    return std::to_string(rounded(m)) + " MB";
}

std::string disk(Bytes bytes) {
    const double g = static_cast<double>(bytes) / 1e9;
    if (g >= 1000) return trim(g / 1000) + " TB";
    if (g >= 10) return std::to_string(rounded(g)) + " GB";
    if (g >= 1) return trim(g) + " GB";
    return std::to_string(rounded(static_cast<double>(bytes) / 1e6)) + " MB";
}

std::string percent(double fraction) {
    const double p = fraction >= 0 ? fraction : 0;
    return std::to_string(rounded(p * 100)) + "%";
}

std::string load(double value) {
    if (value >= 10) return std::to_string(rounded(value));
    return trim(value);
}

std::string uptime(double seconds) {
    const Int days = truncated(seconds / 86400);
    if (days >= 2) return std::to_string(days) + " days";
    if (days == 1) return "1 day";
    const Int hours = truncated(seconds / 3600);
    if (hours >= 2) return std::to_string(hours) + " hours";
    if (hours == 1) return "1 hour";
    Int minutes = truncated(seconds / 60);
    if (minutes < 2) minutes = 1;
    return std::to_string(minutes) + " min";
}

std::string count(Int n, std::string_view singular, std::optional<std::string_view> plural) {
    std::string text = std::to_string(n);
    text += ' ';
    if (n == 1) {
        text += singular;
    } else if (plural) {
        text += *plural;
    } else {
        text += singular;
        text += 's';
    }
    return text;
}

std::string speed(double bytesPerSecond) {
    const double v = bytesPerSecond >= 0 ? bytesPerSecond : 0;
    if (v >= 1e9) return fixed(v / 1e9, 1) + " GB/s";
    if (v >= 1e7) return fixed(v / 1e6, 0) + " MB/s";
    if (v >= 1e6) return fixed(v / 1e6, 1) + " MB/s";
    return std::to_string(rounded(v / 1000)) + " KB/s";
}

std::string celsius(double degrees) { return std::to_string(rounded(degrees)) + "\u00B0C"; }

}  // namespace Corvane::Format
