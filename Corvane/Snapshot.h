#pragma once
// The measurement vocabulary: one Snapshot of the machine and its parts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvane {

using Bytes = std::uint64_t;
using Int = std::int64_t;
using PID = std::int32_t;
// Seconds since 2001-01-01 00:00:00 UTC.
using Timestamp = double;

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
inline constexpr double kReferenceDateOffset = 978307200.0;

// The current time as a Timestamp.
Timestamp now();

struct MemoryStats {
    Bytes total = 0;
    Bytes free = 0;
    Bytes active = 0;
    Bytes inactive = 0;
    Bytes speculative = 0;
    Bytes wired = 0;
    Bytes compressed = 0;
    Bytes storedInCompressor = 0;
    Bytes purgeable = 0;
    Bytes anonymous = 0;
    Bytes fileBacked = 0;

    Bytes used() const;
    Bytes unused() const { return free; }
    double freeFraction() const;
    double compressedFraction() const;

    bool operator==(const MemoryStats&) const = default;
};

struct SwapStats {
    Bytes total = 0;
    Bytes used = 0;
    bool operator==(const SwapStats&) const = default;
};

enum class MemoryPressure : int { normal = 1, warning = 2, critical = 4 };

// From the kernel's integer pressure level: 4 or more critical, 2 or 3 warning, else normal.
MemoryPressure memoryPressure(Int level);
// From a raw value: 1, 2 and 4 only.
std::optional<MemoryPressure> memoryPressureFromRaw(Int raw);
inline int rawValue(MemoryPressure p) { return static_cast<int>(p); }

struct CPUStats {
    double busy = 0;
    double user = 0;
    double system = 0;
    static const CPUStats idle;
    bool operator==(const CPUStats&) const = default;
};
inline const CPUStats CPUStats::idle{0, 0, 0};

enum class Thermal : int { nominal = 0, fair = 1, serious = 2, critical = 3 };
std::optional<Thermal> thermalFromRaw(Int raw);
inline int rawValue(Thermal t) { return static_cast<int>(t); }

// Scoped enums of int compare by their values, which equal case order for both.

enum class GroupKind { simulators, docker, app, system, process, llm, automation, agent };

struct AppGroup {
    std::string key;
    std::string name;
    GroupKind kind = GroupKind::process;
    std::optional<std::string> bundlePath;
    Bytes memory = 0;
    double cpu = 0;
    Int processCount = 0;
    std::optional<PID> quittablePID;
    std::vector<PID> pids;
    std::vector<std::uint64_t> starts;  // each process's start time (nanoseconds since boot), in the order of pids
    std::vector<std::string> programs;  // each process's executable path as measured, in the order of pids
    Int sessions = 0;
    Int helpers = 0;
    std::optional<std::string> toolPath;

    AppGroup() = default;
    AppGroup(std::string key, std::string name, GroupKind kind, std::optional<std::string> bundlePath, Bytes memory,
             double cpu, Int processCount, std::optional<PID> quittablePID = std::nullopt)
        : key(std::move(key)),
          name(std::move(name)),
          kind(kind),
          bundlePath(std::move(bundlePath)),
          memory(memory),
          cpu(cpu),
          processCount(processCount),
          quittablePID(quittablePID) {}

    const std::string& id() const { return key; }
    // The start time measured for one of the group's processes; 0 when it is not known.
    std::uint64_t startOf(PID pid) const;
    bool operator==(const AppGroup&) const = default;
};

struct SimDevice {
    std::string name;
    std::string udid;
    std::string runtime;
    bool operator==(const SimDevice&) const = default;
};

struct DockerContainer {
    std::string name;
    Bytes memory = 0;
    bool operator==(const DockerContainer&) const = default;
};

struct DockerStatus {
    bool running = false;
    Bytes backendMemory = 0;
    std::optional<std::vector<DockerContainer>> containers;
    std::optional<Bytes> diskImageBytes;

    Bytes containersMemory() const;
    bool operator==(const DockerStatus&) const = default;
};

struct LoadAverages {
    double one = 0;
    double five = 0;
    double fifteen = 0;
    bool operator==(const LoadAverages&) const = default;
};

struct Snapshot {
    Timestamp date = 0;
    MemoryStats memory;
    SwapStats swap;
    MemoryPressure pressure = MemoryPressure::normal;
    CPUStats cpu;
    LoadAverages load;
    Int cores = 0;
    double uptime = 0;
    Bytes diskFree = 0;
    Bytes diskTotal = 0;
    Thermal thermal = Thermal::nominal;
    double swapInRate = 0;
    std::vector<AppGroup> groups;
    std::vector<SimDevice> simulators;
    std::optional<DockerStatus> docker;

    // The first group (memory descending) of that kind.
    std::optional<AppGroup> group(GroupKind kind) const;

    // Compares date, memory, swap, groups and cpu only.
    bool operator==(const Snapshot& other) const;
};

// Adds without wrapping past the largest value.
inline Bytes saturatingAdd(Bytes a, Bytes b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace Corvane
