#pragma once
// The platform layer: every operation the framework needs from the operating system.
// Readers take a root directory (default "/") so tests can point them at a recorded tree.
// The Linux implementation lives in linux/; nothing outside this folder reads /proc, /sys
// or calls the system's process, network or file-system interfaces directly.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvane::Platform {

// ---------------------------------------------------------------------------------------------
// Time

// CLOCK_MONOTONIC in nanoseconds (the timebase is 1/1).
std::uint64_t monotonicNanos();

// ---------------------------------------------------------------------------------------------
// Network interfaces (link-layer byte counters)

// The interface flag that marks an interface as up (IFF_UP).
inline constexpr unsigned kInterfaceUp = 0x1;

// One link-layer entry of the interface-address list that carries interface statistics, with the
// system's 32-bit byte counters (they wrap after 4 GiB).
struct InterfaceEntry {
    std::string name;
    unsigned flags = 0;
    std::uint32_t received = 0;
    std::uint32_t sent = 0;

    bool operator==(const InterfaceEntry&) const = default;
};

// The link-layer entries of the system's interface list; nothing when the query fails.
std::optional<std::vector<InterfaceEntry>> interfaceEntries();

// ---------------------------------------------------------------------------------------------
// Machine description (processor, model, memory, operating system)

// The processor's brand name ("model name" of /proc/cpuinfo, else its "Hardware" or "Model" line);
// nothing when there is none.
std::optional<std::string> processorName(const std::string& root = "/");

// The hardware model (/sys/class/dmi/id/product_name, else /proc/device-tree/model); nothing when
// neither names one.
std::optional<std::string> hardwareModel(const std::string& root = "/");

// The operating system's PRETTY_NAME (/etc/os-release, else /usr/lib/os-release); "Linux" when
// neither gives one.
std::string operatingSystemName(const std::string& root = "/");

// Physical memory in bytes (MemTotal of /proc/meminfo); 0 when unreadable.
std::uint64_t installedMemory(const std::string& root = "/");

// ---------------------------------------------------------------------------------------------
// Host counters: CPU ticks, VM pages, swap, pressure, boot time, thermal state, load, disk

// ---------------------------------------------------------------------------------------------
// Processes: list, usage, path, parent, start time

// ---------------------------------------------------------------------------------------------
// Files: existence, executability, allocated size

// ---------------------------------------------------------------------------------------------
// Child processes

// ---------------------------------------------------------------------------------------------
// Sensors: temperatures (HID-style list) and the emulated system management controller

// ---------------------------------------------------------------------------------------------
// Random bytes and identifiers

}  // namespace Corvane::Platform
