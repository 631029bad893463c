#pragma once
// Looking up a snapshot's groups in the sampler's tests.

#include <algorithm>
#include <string>

#include "Corvane/Snapshot.h"

// The group of that key; nothing when there is none.
inline const Corvane::AppGroup* find(const Corvane::Snapshot& s, const std::string& key) {
    for (const auto& g : s.groups)
        if (g.key == key) return &g;
    return nullptr;
}

// The group that holds process `pid`; nothing when none does.
inline const Corvane::AppGroup* groupOf(const Corvane::Snapshot& s, Corvane::PID pid) {
    for (const auto& g : s.groups)
        if (std::find(g.pids.begin(), g.pids.end(), pid) != g.pids.end()) return &g;
    return nullptr;
}
