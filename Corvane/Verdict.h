#pragma once
// The verdict on one Snapshot: health, findings with their fixes, the full assessment and what is shown.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Corvane/Snapshot.h"

namespace Corvane {

enum class Health : int { calm = 0, busy = 1, struggling = 2 };
std::optional<Health> healthFromRaw(Int raw);
inline int rawValue(Health h) { return static_cast<int>(h); }
// "calm", "busy" or "struggling".
const char* healthName(Health h);

// A one-click fix. Only the payload fields of its kind are set; the rest keep their defaults,
// so member-wise equality is "same case and same payload".
struct Action {
    enum class Kind {
        shutDownSimulators,
        quitApp,
        unloadOllama,
        stopProcesses,
        restartDocker,
        quitDocker,
        openStorageSettings
    };

    Kind kind = Kind::openStorageSettings;
    Int count = 0;          // shutDownSimulators
    PID pid = 0;            // quitApp
    std::string name;       // quitApp, stopProcesses
    std::string tool;       // unloadOllama
    std::vector<PID> pids;  // stopProcesses
    // What identifies the processes when the fix runs, as measured: the app's desktop entry and its
    // main process's start time (quitApp; 0 when unknown), each process id's start time and program
    // in the order of `pids` (stopProcesses; a missing one is unknown). Start times are nanoseconds
    // since boot. A process whose start time no longer matches is another process that took the
    // id; one that runs another program now is no longer what the fix was offered for.
    std::string bundlePath;
    std::uint64_t start = 0;
    std::vector<std::uint64_t> starts;
    std::vector<std::string> programs;

    static Action shutDownSimulators(Int count) {
        Action a;
        a.kind = Kind::shutDownSimulators;
        a.count = count;
        return a;
    }
    static Action quitApp(PID pid, std::string name, std::string bundlePath = {}, std::uint64_t start = 0) {
        Action a;
        a.kind = Kind::quitApp;
        a.pid = pid;
        a.name = std::move(name);
        a.bundlePath = std::move(bundlePath);
        a.start = start;
        return a;
    }
    static Action unloadOllama(std::string tool) {
        Action a;
        a.kind = Kind::unloadOllama;
        a.tool = std::move(tool);
        return a;
    }
    static Action stopProcesses(std::vector<PID> pids, std::string name, std::vector<std::uint64_t> starts = {},
                                std::vector<std::string> programs = {}) {
        Action a;
        a.kind = Kind::stopProcesses;
        a.pids = std::move(pids);
        a.name = std::move(name);
        a.starts = std::move(starts);
        a.programs = std::move(programs);
        return a;
    }
    static Action restartDocker() {
        Action a;
        a.kind = Kind::restartDocker;
        return a;
    }
    static Action quitDocker() {
        Action a;
        a.kind = Kind::quitDocker;
        return a;
    }
    static Action openStorageSettings() {
        Action a;
        a.kind = Kind::openStorageSettings;
        return a;
    }

    bool operator==(const Action&) const = default;
};

struct Finding {
    std::string id;
    std::string title;
    std::string detail;
    std::string impact;
    std::string impactLabel;
    std::optional<Action> action;
    std::string fact;
    double priority = 0;
    std::optional<std::string> cause = std::nullopt;

    bool operator==(const Finding&) const = default;
};

struct Assessment {
    Health health = Health::calm;
    bool memoryStrained = false;
    bool memorySevere = false;
    bool cpuBusy = false;
    std::vector<Finding> findings;
    std::optional<Finding> restart;

    bool operator==(const Assessment&) const = default;
};

struct Diagnosis {
    enum class Source { rules, model };

    Health health = Health::calm;
    std::string headline;
    std::vector<Finding> recommendations;
    std::optional<Finding> restart = std::nullopt;
    Source source = Source::rules;

    bool operator==(const Diagnosis&) const = default;
};

}  // namespace Corvane

// Actions serve as keys of hashed containers: equal actions hash alike.
template <>
struct std::hash<Corvane::Action> {
    std::size_t operator()(const Corvane::Action& action) const noexcept;
};
