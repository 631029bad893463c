#pragma once
// Bytes received and sent by the machine's real network interfaces, and the rate between readings.

#include <optional>
#include <string_view>
#include <vector>

#include "Corvane/Snapshot.h"
#include "Corvane/platform/Platform.h"

namespace Corvane {

struct NetCounters {
    Bytes received = 0;
    Bytes sent = 0;
    Timestamp date = 0;

    bool operator==(const NetCounters&) const = default;

    // One reading of the system's interface counters; zero counts (dated now) when the query fails.
    static NetCounters read();

    // Whether an interface of this name is counted: not loopback, tunnel, bridge or the like.
    static bool counts(std::string_view name);

    // The sums over the entries that are counted and up; the date is left 0 for the caller to set.
    static NetCounters total(const std::vector<Platform::InterfaceEntry>& entries);
};

struct NetRate {
    double down = 0;
    double up = 0;

    bool operator==(const NetRate&) const = default;

    // Bytes per second from the earlier reading to the later one; nothing when they are less than
    // a second apart. A direction whose sum went down (a counter wrapped) gives 0.
    static std::optional<NetRate> from(const NetCounters& from, const NetCounters& to);
};

}  // namespace Corvane
