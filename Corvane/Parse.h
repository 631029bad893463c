#pragma once
// Pure parsers: process paths into groups, tool output and raw counters into the measurement model.
// Every function is stateless, never throws and absorbs bad input (empty list, nothing, or zero).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Corvane/Snapshot.h"
#include "Corvane/VMCounts.h"

namespace Corvane {

namespace Parse {

// The group one process belongs to, from its executable path alone.
struct GroupID {
    std::string key;
    std::string name;
    GroupKind kind = GroupKind::process;
    std::optional<std::string> bundlePath;

    bool operator==(const GroupID&) const = default;
};

// A recognised coding agent.
struct Agent {
    std::string key;
    std::string name;

    bool operator==(const Agent&) const = default;
};

// Cumulative CPU tick counters of all processors.
struct CPUTicks {
    std::uint64_t user = 0;
    std::uint64_t system = 0;
    std::uint64_t idle = 0;
    std::uint64_t nice = 0;

    bool operator==(const CPUTicks&) const = default;
};

// What vmStat finds: the page size and the page counts.
struct VMStat {
    std::uint64_t pageSize = 0;
    VMCounts counts;

    bool operator==(const VMStat&) const = default;
};

// --- Process grouping ---

// The group of a process with executable `path` (may be empty); `dockerRunning` tells whether any
// process of the same measurement runs from inside Docker.app.
GroupID group(std::string_view path, bool dockerRunning);

// The coding agent `path` belongs to, if any.
std::optional<Agent> agent(std::string_view path);

// The outermost ".app" bundle containing `path`, if any.
std::optional<std::string> outermostApp(std::string_view path);

// --- Tool output and counters ---

// Page counts times the page size; `total` is stored as given. Products saturate.
MemoryStats memory(const VMCounts& pages, std::uint64_t pageSize, std::uint64_t total);

// Booted devices of `simctl list devices booted -j` (the tool's UTF-8 output), sorted by runtime
// then name. Any decoding failure gives the empty list.
std::vector<SimDevice> bootedSimulators(std::string_view json);

// A simulator runtime identifier in display form: "com.apple.CoreSimulator.SimRuntime.iOS-17-2"
// gives "iOS 17.2".
std::string prettyRuntime(std::string_view identifier);

// One container per line of `docker stats --format {{json .}}` that decodes, in line order.
std::vector<DockerContainer> dockerStats(std::string_view text);

// A Docker size such as "1.5GiB" or "100kB" in bytes; nothing without a known unit.
std::optional<std::uint64_t> dockerSize(std::string_view text);

// The page size and counts from vm_stat's text; nothing without a page size or "Pages free".
std::optional<VMStat> vmStat(std::string_view text);

// Total and used swap from text such as "total = 2048.00M  used = 1536.25M  free = 511.75M".
std::optional<SwapStats> swapUsage(std::string_view text);

// Shares of busy, user and system time between two tick readings (counters may wrap).
CPUStats cpu(const CPUTicks& from, const CPUTicks& to);

}  // namespace Parse
}  // namespace Corvane
