#pragma once
// Plain-text reports to paste into an AI chat: the whole measurement with its verdict, or one
// recommendation with the measurement as context. Every number is worded by Format.

#include <string>

#include "Corvane/MachineInfo.h"
#include "Corvane/Snapshot.h"
#include "Corvane/Verdict.h"

namespace Corvane::AIPrompt {

// Summary, vitals, the groups using the most memory and CPU, the suggestions and the restart advice.
std::string report(const Snapshot& snapshot, const Diagnosis& diagnosis, const MachineInfo& machine);
// report() behind a fixed request for help.
std::string full(const Snapshot& snapshot, const Diagnosis& diagnosis, const MachineInfo& machine);
// One recommendation, a question about it, and the vitals for context.
std::string finding(const Finding& finding, const Snapshot& snapshot, const MachineInfo& machine);

// "normal", "high" or "critical".
std::string pressure(MemoryPressure pressure);
// "normal", "warm", "hot, slowing itself down" or "very hot, slowing itself down".
std::string thermal(Thermal thermal);

// The machine and measurement lines, each ended by a line break.
std::string vitals(const Snapshot& snapshot, const MachineInfo& machine);
// One group: name, memory, what it is made of and, from 5 %, its CPU share.
std::string describe(const AppGroup& group);

}  // namespace Corvane::AIPrompt
