#pragma once
// Fixed, believable demo data that stands in for the real machine under "--demo": a 16 GiB machine
// under memory pressure with everyday apps. Each value is built on first use and then kept.

#include "Corvane/Snapshot.h"

namespace Quendle::Demo {

// The demo measurement; its date is the time of first use.
const Corvane::Snapshot& snapshot();

}  // namespace Quendle::Demo
