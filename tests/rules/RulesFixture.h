/*
 * Tests start from a complete snapshot of a machine without trouble and change one thing, so that
 * a finding can be traced to that change. The lookups at the end then pick the assessment's
 * findings by id.
 */
#pragma once
// A quiet 16 GiB machine to vary case by case, and small builders for its groups.

#include <optional>
#include <ostream>
#include <string>

#include "Corvane/Rules.h"
#include "tests/support/Bytes.h"
#include "tests/support/Snapshots.h"

namespace Corvane {
// GoogleTest finds PrintTo through the argument's namespace, so it has to stand in Corvane; a
// failed comparison then shows the health's name.
inline void PrintTo(Health h, std::ostream* os) { *os << healthName(h); }
}  // namespace Corvane

namespace RulesFixture {

using namespace Corvane;

using TestSupport::GiB;
using TestSupport::MiB;

inline Snapshot quiet() {
    return TestSupport::SnapshotBuilder()
        .date(700'000'000)
        .memory(16 * GiB, 8 * GiB)
        .inUse(4 * GiB, 2 * GiB, 2 * GiB)
        .cpu(0.10, 0.05, 0.05)
        .load(1.0, 1.0, 1.0)
        .cores(8)
        .uptime(3600)
        .disk(100'000'000'000, 500'000'000'000)
        .build();
}

// A strained machine: memory pressure warning, nothing else wrong.
inline Snapshot strained() {
    Snapshot s = quiet();
    s.pressure = MemoryPressure::warning;
    return s;
}

using TestSupport::app;
using TestSupport::group;

inline AppGroup agent(const std::string& key, const std::string& name, Bytes memory, Int sessions, Int helpers) {
    AppGroup g = group(key, name, GroupKind::agent, memory);
    g.sessions = sessions;
    g.helpers = helpers;
    return g;
}

// Gives a copy of the first match, which stays valid after a temporary assessment is gone.
inline std::optional<Finding> findingWithId(const Assessment& a, const std::string& id) {
    for (const auto& f : a.findings)
        if (f.id == id) return f;
    return std::nullopt;
}

// Keeps the findings' order and any repeats, so a test can compare both.
inline std::vector<std::string> ids(const Assessment& a) {
    std::vector<std::string> out;
    for (const auto& f : a.findings) out.push_back(f.id);
    return out;
}

}  // namespace RulesFixture
