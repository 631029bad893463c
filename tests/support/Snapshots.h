#pragma once
// Snapshots for tests, built figure by figure: what a test does not give stays as a Snapshot
// starts (zero, normal pressure, no groups).

#include <optional>
#include <string>
#include <utility>

#include "Corvane/Snapshot.h"

namespace TestSupport {

class SnapshotBuilder {
public:
    SnapshotBuilder& date(Corvane::Timestamp date) { return set(&Corvane::Snapshot::date, date); }
    // `total` bytes of memory, `free` of them free.
    SnapshotBuilder& memory(Corvane::Bytes total, Corvane::Bytes free);
    // How the memory in use divides.
    SnapshotBuilder& inUse(Corvane::Bytes active, Corvane::Bytes inactive, Corvane::Bytes wired,
                           Corvane::Bytes compressed = 0);
    SnapshotBuilder& swapUsed(Corvane::Bytes used);
    SnapshotBuilder& pressure(Corvane::MemoryPressure level) { return set(&Corvane::Snapshot::pressure, level); }
    SnapshotBuilder& cpu(double busy, double user, double system) {
        return set(&Corvane::Snapshot::cpu, {busy, user, system});
    }
    SnapshotBuilder& load(double one, double five, double fifteen) {
        return set(&Corvane::Snapshot::load, {one, five, fifteen});
    }
    SnapshotBuilder& cores(Corvane::Int count) { return set(&Corvane::Snapshot::cores, count); }
    SnapshotBuilder& uptime(double seconds) { return set(&Corvane::Snapshot::uptime, seconds); }
    SnapshotBuilder& disk(Corvane::Bytes free, Corvane::Bytes total);
    SnapshotBuilder& group(Corvane::AppGroup group);

    Corvane::Snapshot build() const { return snapshot_; }

private:
    template <typename T>
    SnapshotBuilder& set(T Corvane::Snapshot::*field, T value) {
        snapshot_.*field = std::move(value);
        return *this;
    }

    Corvane::Snapshot snapshot_;
};

// A desktop app's group, keyed by its bundle /Applications/`name`.app and quittable through `pid`.
Corvane::AppGroup app(const std::string& name, Corvane::Bytes memory, double cpu = 0, Corvane::Int processes = 1,
                      std::optional<Corvane::PID> pid = 501);

// A group of another kind, with no bundle.
Corvane::AppGroup group(const std::string& key, const std::string& name, Corvane::GroupKind kind, Corvane::Bytes memory,
                        double cpu = 0, Corvane::Int processes = 1, std::optional<Corvane::PID> pid = std::nullopt);

}  // namespace TestSupport
