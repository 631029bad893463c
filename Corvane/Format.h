#pragma once
// Wording of numbers for every text a person, an agent or the model reads. Memory is worded in
// powers of 1024, disk and network in powers of 1000; halves are rounded away from zero, "." is the
// decimal separator and integers carry no grouping.

#include <optional>
#include <string>
#include <string_view>

#include "Corvane/Snapshot.h"

namespace Corvane::Format {

// "0 MB", "512 MB", "1.5 GB", "17 GB" (GB = 2^30 bytes, MB = 2^20 bytes).
std::string memory(Bytes bytes);
// "500 MB", "1.5 GB", "12 GB", "2.5 TB" (GB = 10^9 bytes).
std::string disk(Bytes bytes);
// A fraction as a whole percentage: 0.125 gives "13%"; negative and not-a-number give "0%".
std::string percent(double fraction);
// A load average: one decimal below 10 without a trailing ".0", whole from 10 up.
std::string load(double value);
// Time since boot: "1 min" ... "59 min", "1 hour", "2 hours", "1 day", "2 days".
std::string uptime(double seconds);
// "1 container", "0 containers", "2 processes" (the plural defaults to singular + "s").
std::string count(Int n, std::string_view singular, std::optional<std::string_view> plural = std::nullopt);
// Network throughput: "2 KB/s", "2.5 MB/s", "12 MB/s", "1.3 GB/s".
std::string speed(double bytesPerSecond);
// "46°C".
std::string celsius(double degrees);

}  // namespace Corvane::Format
