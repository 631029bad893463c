/*
 * Sums interface byte counters into one dated reading and turns two readings into a rate. read
 * takes the entries from the platform layer, total filters and adds them, and NetRate::from
 * compares two such sums.
 */
#include "Corvane/NetCounters.h"

#include <array>

namespace Corvane {

namespace {

constexpr std::array<std::string_view, 11> kExcludedPrefixes{"lo",     "utun", "gif", "stf",   "awdl", "llw",
                                                             "bridge", "anpi", "ap",  "ipsec", "ppp"};

}  // namespace

bool NetCounters::counts(std::string_view name) {
    // Matching by prefix covers numbered interfaces: "utun3" is left out, "en0" counts.
    for (auto prefix : kExcludedPrefixes)
        if (name.starts_with(prefix)) return false;
    return true;
}

NetCounters NetCounters::total(const std::vector<Platform::InterfaceEntry>& entries) {
    NetCounters sums;
    for (const auto& entry : entries) {
        if (!counts(entry.name) || (entry.flags & Platform::kInterfaceUp) == 0) continue;
        sums.received += entry.received;
        sums.sent += entry.sent;
    }
    return sums;
}

NetCounters NetCounters::read() {
    auto entries = Platform::interfaceEntries();
    NetCounters reading = entries ? total(*entries) : NetCounters{};
    reading.date = now();
    return reading;
}

std::optional<NetRate> NetRate::from(const NetCounters& a, const NetCounters& b) {
    double seconds = b.date - a.date;
    // Written as a negation so that a NaN interval is refused too. With 3000 and then 5000 bytes
    // received over 2 seconds, down is 1000.
    if (!(seconds >= 1)) return std::nullopt;
    double down = b.received >= a.received ? static_cast<double>(b.received - a.received) / seconds : 0;
    double up = b.sent >= a.sent ? static_cast<double>(b.sent - a.sent) / seconds : 0;
    return NetRate{down, up};
}

}  // namespace Corvane
