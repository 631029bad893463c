#pragma once
// The platform layer: every operation the framework needs from the operating system.
// Readers take a root directory (default "/") so tests can point them at a recorded tree.
// The Linux implementation lives in linux/; nothing outside this folder reads /proc, /sys
// or calls the system's process, network or file-system interfaces directly.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// `count` bytes from the kernel's secure generator (getrandom); any it could not draw stay 0.
std::vector<std::uint8_t> secureRandomBytes(std::size_t count);

// A new random UUID (version 4) in its 36-character form with upper-case digits,
// for example "3F2504E0-4F89-41D3-9A0C-0305E82C3301".
std::string newUUID();

// The user's Application Support folder, the XDG data home: $XDG_DATA_HOME when it is an
// absolute path, else $HOME/.local/share (the password database's home when HOME is unset).
// Not created here.
std::string applicationSupportDirectory();

// Creates `path` with any missing parent folders. Folders created here get exactly `mode`;
// existing ones keep theirs. True when `path` is a folder afterwards.
bool createFolders(const std::string& path, unsigned mode);

// The whole file (at most `limit` bytes), or nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path, std::size_t limit = 1 << 20);

// Writes `contents` to `path` whole or not at all: a temporary file in the same folder, with
// permissions `mode`, is moved into place. With `replace` false an existing `path` is kept and
// the write fails. False on any failure; no temporary file is left behind.
bool writeFileAtomically(const std::string& path, std::string_view contents, unsigned mode, bool replace = true);

// Deletes one file. False when it could not.
bool removeFile(const std::string& path);

// This process's arguments, argument 0 included (from /proc/self/cmdline); empty when unreadable.
std::vector<std::string> processArguments();

// This executable's own path (the target of /proc/self/exe), or nothing.
std::optional<std::string> executablePath();

// Starts the program at `path` with `arguments` (argument 0 excluded), fully detached from this
// process: its own session, standard input and output on /dev/null, no descriptor inherited and
// no zombie left behind. Does not wait for it. False when it could not be started.
bool startDetached(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace Corvane::Platform
