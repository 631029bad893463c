/*
 * Fills one Snapshot through chained setters that overwrite their figures, while group() appends,
 * so groups keep the order of the calls. No figure is checked against another: free memory and the
 * inUse() parts need not add up to the total. The free functions make AppGroups that can be passed
 * to group().
 */
#include "tests/support/Snapshots.h"

namespace TestSupport {

using namespace Corvane;

SnapshotBuilder& SnapshotBuilder::memory(Bytes total, Bytes free) {
    snapshot_.memory.total = total;
    snapshot_.memory.free = free;
    return *this;
}

SnapshotBuilder& SnapshotBuilder::inUse(Bytes active, Bytes inactive, Bytes wired, Bytes compressed) {
    snapshot_.memory.active = active;
    snapshot_.memory.inactive = inactive;
    snapshot_.memory.wired = wired;
    snapshot_.memory.compressed = compressed;
    return *this;
}

SnapshotBuilder& SnapshotBuilder::swapUsed(Bytes used) {
    snapshot_.swap.used = used;
    return *this;
}

SnapshotBuilder& SnapshotBuilder::disk(Bytes free, Bytes total) {
    snapshot_.diskFree = free;
    snapshot_.diskTotal = total;
    return *this;
}

SnapshotBuilder& SnapshotBuilder::group(AppGroup group) {
    snapshot_.groups.push_back(std::move(group));
    return *this;
}

// The path is both key and bundle: "Foo" gives /Applications/Foo.app for each, so two apps of one
// name share a key.
AppGroup app(const std::string& name, Bytes memory, double cpu, Int processes, std::optional<PID> pid) {
    const std::string path = "/Applications/" + name + ".app";
    return AppGroup(path, name, GroupKind::app, path, memory, cpu, processes, pid);
}

AppGroup group(const std::string& key, const std::string& name, GroupKind kind, Bytes memory, double cpu, Int processes,
               std::optional<PID> pid) {
    return AppGroup(key, name, kind, std::nullopt, memory, cpu, processes, pid);
}

}  // namespace TestSupport
