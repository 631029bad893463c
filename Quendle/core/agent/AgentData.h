#pragma once
// The agents' answers: one fresh measurement in this process, and the JSON and text answers
// built from it for the command line and the MCP tools.

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Corvane/History.h"
#include "Corvane/Snapshot.h"
#include "Corvane/Verdict.h"

namespace Quendle::AgentData {

using JSON = nlohmann::json;

struct Measurement {
    Corvane::Snapshot snapshot;
    Corvane::Diagnosis diagnosis;
};

// A fresh measurement by a new sampler, this process left out, or the demo snapshot under
// "--demo"; diagnosed by the rules.
Measurement measure();

// Desktop entry path to main process id of the person's running desktop apps.
std::map<std::string, Corvane::PID> regularApps();

// The status object: health, summary, machine, memory, swap, cpu, disk, heat, uptime, top, fixes
// and (when there is restart advice) also.
JSON status(const Corvane::Snapshot& snapshot, const Corvane::Diagnosis& diagnosis);

// Rows of the biggest groups by memory (or by CPU, stable), groups of 0 bytes left out.
JSON top(const Corvane::Snapshot& snapshot, bool byCPU, std::size_t limit);

// id, title, detail, impact and can_request of one finding.
JSON fix(const Corvane::Finding& finding);

// Pretty JSON text for agents; "{}" when the value cannot be written.
std::string json(const JSON& value);

// The headline, the numbered recommendations and the restart advice, one a line.
std::string why(const Corvane::Snapshot& snapshot, const Corvane::Diagnosis& diagnosis);

// How much memory is available without swapping, and whether `needGB` (GB of 2^30 bytes) fits.
std::string headroomText(const Corvane::Snapshot& snapshot, const Corvane::Diagnosis& diagnosis,
                         std::optional<double> needGB);

// The app's history file over the last `hours`, in about 24 buckets.
std::string historyText(double hours);
// The same for a given history and current time.
std::string historyText(const Corvane::History& history, double hours, Corvane::Timestamp now);

}  // namespace Quendle::AgentData
