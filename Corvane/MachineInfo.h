#pragma once
// Which machine this is: processor, model, memory and operating system, in one line.

#include <string>

#include "Corvane/Snapshot.h"

namespace Corvane {

struct MachineInfo {
    std::string chip;
    std::string model;
    Bytes memory = 0;
    std::string os;

    bool operator==(const MachineInfo&) const = default;

    // Reads the system below `root` ("Mac" when the processor is unknown, an empty model when the
    // model is unknown): afresh on every call, except the processor's name, read once per process.
    static MachineInfo current(const std::string& root = "/");

    // "Apple M3 (Mac15,3), 16 GB of memory, macOS 26.2"; without brackets when the model is empty.
    std::string line() const;
};

}  // namespace Corvane
