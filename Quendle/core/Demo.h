#pragma once
// Fixed, believable demo data that stands in for the real machine under "--demo": a 16 GiB machine
// under memory pressure with everyday apps. Each value is built on first use and then kept.

#include "Corvane/History.h"
#include "Corvane/MachineInfo.h"
#include "Corvane/Snapshot.h"

namespace Quendle::Demo {

// The demo measurement; its date is the time of first use.
const Corvane::Snapshot& snapshot();

// A day of five-minute points ending at the time of first use: memory climbing towards full,
// the processor busier towards the end, swap growing.
const Corvane::History& history();

// The machine the demo data stands for: Apple M3, Mac15,3, 16 GiB, macOS 26.2.
const Corvane::MachineInfo& machine();

}  // namespace Quendle::Demo
