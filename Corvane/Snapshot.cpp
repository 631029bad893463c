/*
 * Derives values from measurements already taken: memory sums and fractions, pressure and thermal
 * levels from raw integers, and lookups among groups and processes. The sums go through
 * saturatingAdd, so they stop at the largest Bytes value instead of wrapping. Missing data yields
 * zero or an empty optional.
 */
#include "Corvane/Snapshot.h"

#include <chrono>

namespace Corvane {

Timestamp now() {
    using namespace std::chrono;
    auto since = duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
    return since - kReferenceDateOffset;
}

Bytes MemoryStats::used() const {
    Bytes sum = active;
    for (Bytes part : {inactive, speculative, wired, compressed}) sum = saturatingAdd(sum, part);
    return sum;
}

double MemoryStats::freeFraction() const {
    return total == 0 ? 0.0 : static_cast<double>(free) / static_cast<double>(total);
}

double MemoryStats::compressedFraction() const {
    return total == 0 ? 0.0 : static_cast<double>(compressed) / static_cast<double>(total);
}

MemoryPressure memoryPressure(Int level) {
    if (level >= 4) return MemoryPressure::critical;
    if (level == 2 || level == 3) return MemoryPressure::warning;
    return MemoryPressure::normal;
}

std::optional<MemoryPressure> memoryPressureFromRaw(Int raw) {
    // Stricter than memoryPressure: 3 is a warning there but gives nothing here, as do 0 and 5.
    switch (raw) {
        case 1: return MemoryPressure::normal;
        case 2: return MemoryPressure::warning;
        case 4: return MemoryPressure::critical;
        default: return std::nullopt;
    }
}

std::optional<Thermal> thermalFromRaw(Int raw) {
    // Thermal's values run from 0 to 3 without a gap, so this check keeps the cast on a named
    // case.
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<Thermal>(raw);
}

Bytes DockerStatus::containersMemory() const {
    Bytes sum = 0;
    if (containers)
        for (const auto& c : *containers) sum = saturatingAdd(sum, c.memory);
    return sum;
}

std::uint64_t AppGroup::startOf(PID pid) const {
    // Both sizes bound the loop because starts can be shorter than pids; a process past its end
    // gets 0.
    for (std::size_t i = 0; i < pids.size() && i < starts.size(); ++i)
        if (pids[i] == pid) return starts[i];
    return 0;
}

std::optional<AppGroup> Snapshot::group(GroupKind kind) const {
    for (const auto& g : groups)
        if (g.kind == kind) return g;
    return std::nullopt;
}

bool Snapshot::operator==(const Snapshot& o) const {
    return date == o.date && memory == o.memory && swap == o.swap && groups == o.groups && cpu == o.cpu;
}

}  // namespace Corvane
