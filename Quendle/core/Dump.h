#pragma once
// The text dump ("--dump"): one fresh measurement of this machine printed with the rules' verdict
// and the language model's rewording, for judging both from a terminal. It runs before the app
// exists (no Qt, no monitor, no tray icon, no history file) and ends the process.

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Corvane/Advisor.h"
#include "Corvane/Model.h"
#include "Corvane/Sampler.h"
#include "Corvane/Snapshot.h"
#include "Corvane/Verdict.h"
#include "Corvane/platform/Platform.h"

namespace Quendle::Dump {

// Bundle path to main process of the running apps; a later app with the same path replaces an earlier one.
Corvane::Sampler::RegularApps regularApps(const std::vector<Corvane::Platform::RunningApplication>& apps);

// "  Mail: 1.5 GB, 3% CPU, 4 processes, can quit"
std::string groupLine(const Corvane::AppGroup& group);
// "  - title (impactLabel impact): detail"
std::string findingLine(const Corvane::Finding& finding);
// "available", or unavailable("reason") with the reason as a quoted literal.
std::string modelStateText(const Corvane::ModelState& state);

// What the dump measures and asks, and the clock it times the advisor with. `live()` is this
// machine, a new Sampler and a new Advisor over the system model.
struct Sources {
    std::function<Corvane::Snapshot()> measure;
    std::function<Corvane::ModelState()> modelState;
    std::function<std::unique_ptr<Corvane::Advisor>()> makeAdvisor;
    std::function<double()> seconds;  // a steady clock

    static Sources live();
};

// The dump's whole output, one print at a time, each followed by a line feed.
void body(const Sources& sources, std::ostream& out);

// With "--dump" among the arguments, runs the dump on a worker thread while this thread waits,
// then ends the process with status 0; otherwise returns at once.
void runIfAsked(int argc, char** argv);

}  // namespace Quendle::Dump
