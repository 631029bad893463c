#include "Corvane/MachineInfo.h"

#include "Corvane/Format.h"
#include "Corvane/platform/Platform.h"

namespace Corvane {

MachineInfo MachineInfo::current(const std::string& root) {
    MachineInfo info;
    info.os = Platform::operatingSystemName(root);
    info.chip = Platform::processorName(root).value_or("Mac");
    info.model = Platform::hardwareModel(root).value_or("");
    info.memory = Platform::installedMemory(root);
    return info;
}

std::string MachineInfo::line() const {
    std::string out = chip;
    if (!model.empty()) out += " (" + model + ")";
    out += ", " + Format::memory(memory) + " of memory, " + os;
    return out;
}

}  // namespace Corvane
