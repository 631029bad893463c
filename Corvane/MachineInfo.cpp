#include "Corvane/MachineInfo.h"

#include <map>
#include <mutex>

#include "Corvane/Format.h"
#include "Corvane/platform/Platform.h"

namespace Corvane {

namespace {

// The processor's name is read once per tree for the life of the process: the processor list
// grows with the number of processors and is slow to make, and the name does not change.
std::string processorName(const std::string& root) {
    static std::mutex lock;
    static std::map<std::string, std::string> names;
    std::lock_guard guard(lock);
    auto known = names.find(root);
    if (known == names.end()) known = names.emplace(root, Platform::processorName(root).value_or("Mac")).first;
    return known->second;
}

}  // namespace

MachineInfo MachineInfo::current(const std::string& root) {
    MachineInfo info;
    info.os = Platform::operatingSystemName(root);
    info.chip = processorName(root);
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
