/*
 * Converts a Health from its raw number and to its name, and hashes an Action over the same fields
 * its equality compares, so that equal actions hash alike.
 */
#include "Corvane/Verdict.h"

namespace Corvane {

std::optional<Health> healthFromRaw(Int raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<Health>(raw);
}

const char* healthName(Health h) {
    switch (h) {
        case Health::calm: return "calm";
        case Health::busy: return "busy";
        case Health::struggling: return "struggling";
    }
    // Reached only by a value outside the enumerators, since the cases cover all three.
    return "calm";
}

}  // namespace Corvane

namespace {

void mix(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); }

}  // namespace

std::size_t std::hash<Corvane::Action>::operator()(const Corvane::Action& a) const noexcept {
    std::size_t seed = std::hash<int>{}(static_cast<int>(a.kind));
    mix(seed, std::hash<Corvane::Int>{}(a.count));
    mix(seed, std::hash<Corvane::PID>{}(a.pid));
    mix(seed, std::hash<std::string>{}(a.name));
    mix(seed, std::hash<std::string>{}(a.tool));
    // The result of mix depends on order, so the same ids in another order usually hash
    // differently, just as the vectors compare unequal.
    for (Corvane::PID pid : a.pids) mix(seed, std::hash<Corvane::PID>{}(pid));
    mix(seed, a.pids.size());
    mix(seed, std::hash<std::string>{}(a.bundlePath));
    mix(seed, std::hash<std::uint64_t>{}(a.start));
    for (std::uint64_t start : a.starts) mix(seed, std::hash<std::uint64_t>{}(start));
    for (const std::string& program : a.programs) mix(seed, std::hash<std::string>{}(program));
    return seed;
}
