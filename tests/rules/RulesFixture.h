#pragma once
// A quiet 16 GiB machine to vary case by case, and small builders for its groups.

#include <optional>
#include <ostream>
#include <string>

#include "Corvane/Rules.h"
#include "tests/support/Bytes.h"

namespace Corvane {
inline void PrintTo(Health h, std::ostream* os) { *os << healthName(h); }
}  // namespace Corvane

namespace RulesFixture {

using namespace Corvane;

using TestSupport::GiB;
using TestSupport::MiB;

inline Snapshot quiet() {
    Snapshot s;
    s.date = 700'000'000;
    s.memory.total = 16 * GiB;
    s.memory.free = 8 * GiB;
    s.memory.active = 4 * GiB;
    s.memory.inactive = 2 * GiB;
    s.memory.wired = 2 * GiB;
    s.cpu = {0.10, 0.05, 0.05};
    s.load = {1.0, 1.0, 1.0};
    s.cores = 8;
    s.uptime = 3600;
    s.diskFree = 100'000'000'000;
    s.diskTotal = 500'000'000'000;
    return s;
}

// A strained machine: memory pressure warning, nothing else wrong.
inline Snapshot strained() {
    Snapshot s = quiet();
    s.pressure = MemoryPressure::warning;
    return s;
}

inline AppGroup app(const std::string& name, Bytes memory, double cpu = 0, Int processes = 1,
                    std::optional<PID> pid = 501) {
    const std::string path = "/Applications/" + name + ".app";
    return AppGroup(path, name, GroupKind::app, path, memory, cpu, processes, pid);
}

inline AppGroup group(const std::string& key, const std::string& name, GroupKind kind, Bytes memory, double cpu = 0,
                      Int processes = 1, std::optional<PID> pid = std::nullopt) {
    return AppGroup(key, name, kind, std::nullopt, memory, cpu, processes, pid);
}

inline AppGroup agent(const std::string& key, const std::string& name, Bytes memory, Int sessions, Int helpers) {
    AppGroup g = group(key, name, GroupKind::agent, memory);
    g.sessions = sessions;
    g.helpers = helpers;
    return g;
}

inline std::optional<Finding> findingWithId(const Assessment& a, const std::string& id) {
    for (const auto& f : a.findings)
        if (f.id == id) return f;
    return std::nullopt;
}

inline std::vector<std::string> ids(const Assessment& a) {
    std::vector<std::string> out;
    for (const auto& f : a.findings) out.push_back(f.id);
    return out;
}

}  // namespace RulesFixture
