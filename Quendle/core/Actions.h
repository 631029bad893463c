#pragma once
// The one-click fixes: the question asked before one runs, the label shown while it runs, and the
// fix itself with its one-sentence outcome. Nothing is ever forced.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Corvane/Shell.h"
#include "Corvane/Verdict.h"
#include "Corvane/platform/Platform.h"

namespace Quendle::Actions {

struct Result {
    bool ok = false;
    std::string message;  // the outcome sentence (success) or the failure sentence
    bool operator==(const Result&) const = default;
};

std::string confirmQuestion(const Corvane::Action& action);
// The title of the button that answers the question with yes: the recommendation card's confirm
// button and the first button of an agent's fix request dialog.
std::string confirmTitle(Corvane::Action::Kind kind);
std::string progressText(const Corvane::Action& action);

// Everything a fix does to the machine, so that tests can stand in fake apps, tools and clocks.
struct Environment {
    using App = Corvane::Platform::RunningApplication;
    // Runs a command-line tool (Shell::run).
    std::function<std::optional<Corvane::Shell::Output>(const std::string& executable,
                                                        const std::vector<std::string>& arguments, double timeout)>
        run;
    // The person's running desktop applications; the only apps a fix may ask to quit.
    std::function<std::vector<App>()> runningApplications;
    // Asks an app to quit; false when the request was refused.
    std::function<bool(const App&)> terminate;
    std::function<bool(const App&)> isTerminated;
    // SIGTERM to one process (never a stronger signal), only while the process with that id is
    // still the one that started at that time and runs that program; false when it was not
    // delivered.
    std::function<bool(Corvane::PID, std::uint64_t start, const std::string& program)> terminateProcess;
    // Whether that process still runs; one that changed (its id taken by another) is gone.
    std::function<bool(Corvane::PID, std::uint64_t start)> processExists;
    std::function<Corvane::PID()> ownPID;
    // Starts the application at a remembered location (a desktop entry path), not brought to front.
    std::function<bool(const std::string& location)> openApplication;
    std::function<bool(Corvane::Platform::OpenTarget)> open;
    // One pause; interruptions do not shorten it.
    std::function<void(double seconds)> sleep;
};

// The real operations: Shell, the platform layer's apps, signals and open functions, and sleeps on
// the boot-time clock.
Environment systemEnvironment();

// Runs the fix. Blocks while it waits (up to minutes for Docker Desktop): call it off the main thread.
Result perform(const Corvane::Action& action);
Result perform(const Corvane::Action& action, const Environment& environment);

}  // namespace Quendle::Actions
