#pragma once
// The rules engine: from one Snapshot to its verdict. Pure functions; any thread may call them.

#include <string>

#include "Corvane/Snapshot.h"
#include "Corvane/Verdict.h"

namespace Corvane::Rules {

// Strain flags, health, every finding sorted by priority (largest first, stable) and the restart advice.
Assessment assess(const Snapshot& snapshot);

// One or two sentences on why the machine is or is not slow. `assessment` must be assess(snapshot).
std::string headline(const Snapshot& snapshot, const Assessment& assessment);

// Health, headline, the first three findings and the restart advice, worded by the rules.
Diagnosis diagnose(const Snapshot& snapshot);

// The name under which headlines blame a finding's subject.
std::string causeName(const Finding& finding, const Snapshot& snapshot);

}  // namespace Corvane::Rules
