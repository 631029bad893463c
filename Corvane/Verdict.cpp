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
    return "calm";
}

}  // namespace Corvane
