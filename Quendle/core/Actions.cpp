// The fix executors. Apps are asked to quit, processes get SIGTERM, Docker Desktop is asked to
// quit; a fix that does not finish within its time says so and leaves everything running.
#include "Quendle/core/Actions.h"

#include <algorithm>

namespace Quendle::Actions {

namespace {

using Corvane::Action;
using App = Environment::App;
using Kind = Action::Kind;

// Docker Desktop's desktop entry id.
constexpr const char* kDockerIdentifier = "docker-desktop";
// Where Docker Desktop is reopened from when the running app does not say where it lives.
constexpr const char* kDockerFallbackLocation = "/Applications/Docker.app";
constexpr const char* kXcrun = "/usr/bin/xcrun";

// waitForExit() counts two polls to the second, so this value and its factor 2 must change
// together.
constexpr double kAppPoll = 0.5;
// 20 rounds of 0.25 s give signalled processes about 5 s to end.
constexpr int kStopRounds = 20;
constexpr double kStopPoll = 0.25;
constexpr double kReopenPause = 3;

Result success(std::string sentence) { return {true, std::move(sentence)}; }
Result failure(std::string sentence) { return {false, std::move(sentence)}; }

std::string decimal(long long n) { return std::to_string(n); }

// Checks 2 x seconds + 1 times, half a second apart: at most `seconds` of waiting.
bool waitForExit(const App& app, int seconds, const Environment& env) {
    // With seconds = 10 this makes 20 checks and 20 pauses. An app that is already gone returns at
    // once, without a pause.
    for (int poll = 0; poll < 2 * seconds; ++poll) {
        if (env.isTerminated(app)) return true;
        env.sleep(kAppPoll);
    }
    // One more check after the last pause, so an app that quit during it is not reported as still
    // open.
    return env.isTerminated(app);
}

// The app the fix was made for, when the listing still gives it: the same desktop entry with the
// same main process (id and, when measured, start time). Any other process, even a live one, and
// another app whose main process took the id, is no app this fix may touch.
std::optional<App> listedApp(const Action& action, const Environment& env) {
    for (const App& app : env.runningApplications()) {
        if (app.pid == action.pid && app.bundlePath == action.bundlePath &&
            (action.start == 0 || app.start == action.start))
            return app;
    }
    return std::nullopt;
}

// Looks Docker Desktop up by its identifier at the moment the fix runs. Unlike listedApp() it
// ignores the id and start time in the action, so an instance started after the fix was offered is
// found too.
std::optional<App> docker(const Environment& env) {
    for (const App& app : env.runningApplications()) {
        if (app.bundleIdentifier == kDockerIdentifier) return app;
    }
    return std::nullopt;
}

// An empty optional means the tool gave no result at all, so it has to be ruled out before the
// status is read. shutDownSimulators() tests the two cases apart because each has its own message.
bool succeeded(const std::optional<Corvane::Shell::Output>& output) { return output && output->status == 0; }

Result shutDownSimulators(const Environment& env) {
    // Shuts down whatever simulators run at this moment; the count in the action shapes the
    // question alone. The tool gets up to 120 s.
    auto output = env.run(kXcrun, {"simctl", "shutdown", "all"}, 120);
    if (!output) return failure("Couldn't run simctl. Is Xcode installed?");
    if (output->status != 0) return failure("simctl couldn't shut them down. Try Simulator, then File, Close.");
    return success("Simulators shut down.");
}

Result quitApp(const Action& action, const Environment& env) {
    const std::string& name = action.name;
    auto app = listedApp(action, env);
    // An app that is no longer listed counts as a success, since the wished-for state is reached.
    // This also covers an id that now belongs to another app: nothing is sent to it.
    if (!app) return success(name + " already quit.");
    if (!env.terminate(*app)) return failure(name + " didn't accept the request to quit.");
    if (waitForExit(*app, 10, env)) return success(name + " quit.");
    // Running out of time ends the waiting, not the request: the app may still quit later, for
    // example once the person has answered its save dialog.
    return failure(name + " is still open. It may be asking you to save something.");
}

// The first word of every line after the column header.
std::vector<std::string> modelNames(const std::string& listing) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < listing.size()) {
        std::size_t end = listing.find('\n', begin);
        // A last line without a line feed ends at the end of the text; begin then lands one past
        // the size and the loop stops.
        if (end == std::string::npos) end = listing.size();
        // Empty lines are dropped before the header is skipped, so the header is the first line
        // that has text.
        if (end > begin) lines.push_back(listing.substr(begin, end - begin));
        begin = end + 1;
    }
    std::vector<std::string> names;
    // Starts at 1 to pass over the header. From "NAME ID", "llama3:8b 36 GB" the result is the one
    // name "llama3:8b".
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        // When no space follows the name, find gives npos; the count is then far too large and
        // substr cuts it at the end of the line.
        names.push_back(line.substr(start, line.find(' ', start) - start));
    }
    return names;
}

Result unloadOllama(const std::string& tool, const Environment& env) {
    auto listing = env.run(tool, {"ps"}, 10);
    if (!succeeded(listing)) return failure("Couldn't reach Ollama. Is it still running?");
    std::vector<std::string> names = modelNames(listing->stdout);
    // Must come before the count below: with no names, 0 unloaded would equal 0 listed and the
    // answer would read "0 models are unloaded."
    if (names.empty()) return success("No model was loaded.");
    long long unloaded = 0;
    for (const std::string& name : names) {
        // Models are stopped one after another, each with its own 30 s limit, and one failure does
        // not keep the rest from being tried.
        if (succeeded(env.run(tool, {"stop", name}, 30))) ++unloaded;
    }
    if (unloaded == static_cast<long long>(names.size())) {
        return success(names.size() == 1 ? "The model is unloaded." : decimal(unloaded) + " models are unloaded.");
    }
    return failure("Ollama didn't unload every model. Try `ollama stop` in Terminal.");
}

// Each target is the process measured with its id, running the program it ran then: one that
// started at another time took the id since and counts as gone; one that runs another program
// now is no longer what the fix was offered for. Neither is signalled.
Result stopProcesses(const Action& action, const Environment& env) {
    struct Target {
        Corvane::PID pid;
        std::uint64_t start;
        std::string program;
    };
    const Corvane::PID self = env.ownPID();
    std::vector<Target> targets;
    for (std::size_t i = 0; i < action.pids.size(); ++i) {
        const Corvane::PID pid = action.pids[i];
        // Id 1 is the init process, and to POSIX kill 0 and negative ids mean whole groups of
        // processes. The app's own id is left out so that the fix cannot end the app that runs it.
        if (pid > 1 && pid != self)
            targets.push_back({pid, i < action.starts.size() ? action.starts[i] : 0,
                               i < action.programs.size() ? action.programs[i] : std::string()});
    }
    // Those that were not signalled and still run were left alone.
    std::vector<Target> signalled;
    long long leftAlone = 0;
    // Sorts the targets into three groups: signalled, refused but still running (left alone), and
    // refused because already gone. The last group is in neither count and so is reported as
    // closed.
    for (const Target& t : targets) {
        if (env.terminateProcess(t.pid, t.start, t.program))
            signalled.push_back(t);
        else if (env.processExists(t.pid, t.start))
            ++leftAlone;
    }
    // Words the result from the signalled processes still open and those left alone. With 5
    // targets, 1 left alone and 0 open it says "Closed 4 of the 5", as a success; a process left
    // alone does not make the fix fail, one still open does.
    auto outcome = [&](long long open) {
        if (leftAlone == 0) {
            if (open == 0) return success("Closed the " + action.name + ".");
            return failure(decimal(open) + " of them didn't close. Nothing was forced.");
        }
        const std::string alone = leftAlone == 1
                                      ? "1 of them runs another program now and was left alone."
                                      : decimal(leftAlone) + " of them run other programs now and were left alone.";
        if (open > 0) return failure(decimal(open) + " of them didn't close. Nothing was forced. " + alone);
        const long long count = static_cast<long long>(targets.size()), closed = count - leftAlone;
        return success((closed == 0 ? "Closed none of the " + action.name
                                    : "Closed " + decimal(closed) + " of the " + decimal(count) + " " + action.name) +
                       ". " + alone);
    };
    // Counts the signalled targets alone: waiting for those left alone would use up every round
    // for nothing. The start time goes along, so an id taken over by a new process counts as
    // closed.
    auto remaining = [&] {
        return static_cast<long long>(std::count_if(
            signalled.begin(), signalled.end(), [&](const Target& t) { return env.processExists(t.pid, t.start); }));
    };
    for (int round = 0; round < kStopRounds; ++round) {
        if (remaining() == 0) return outcome(0);
        env.sleep(kStopPoll);
    }
    // Counts afresh after the last pause, so processes that ended during it are not reported as
    // open.
    return outcome(remaining());
}

Result quitDocker(const Environment& env) {
    auto app = docker(env);
    if (!app) return success("Docker Desktop already quit.");
    // The answer to the request is not looked at; whether the app is gone within 60 s decides the
    // outcome.
    env.terminate(*app);
    if (waitForExit(*app, 60, env)) return success("Docker Desktop quit.");
    return failure("Docker Desktop is still quitting. Check its menu bar icon.");
}

Result restartDocker(const Environment& env) {
    auto app = docker(env);
    if (!app) return failure("Docker Desktop isn't running.");
    // Read before the app is asked to quit, while its listing entry is at hand; an entry without a
    // path falls back to the fixed location.
    const std::string location = app->bundlePath.empty() ? kDockerFallbackLocation : app->bundlePath;
    env.terminate(*app);
    // Reopening must wait for the exit: if the old instance still runs after 90 s the fix stops
    // here and starts nothing.
    if (!waitForExit(*app, 90, env)) return failure("Docker Desktop didn't quit in time. Nothing was forced.");
    env.sleep(kReopenPause);
    // The app where it was found; failing that, the desktop's own way of starting Docker Desktop.
    if (env.openApplication(location) || env.open(Corvane::Platform::OpenTarget::dockerDesktop)) {
        return success("Docker Desktop is starting again. Containers set to restart come back in a minute.");
    }
    return failure("Docker Desktop quit but didn't start again. Open it from Applications.");
}

Result openStorageSettings(const Environment& env) {
    if (env.open(Corvane::Platform::OpenTarget::storageSettings)) return success("Opened Storage settings.");
    return failure("Couldn't open Storage settings.");
}

}  // namespace

// Kinds that act on something named put action.name into the sentence; stopProcesses expects a
// plural there, as in "these ..." and "Closed the ...". The switch has no default, so compilers
// that check enum switches can point out a kind added later.
std::string confirmQuestion(const Action& action) {
    switch (action.kind) {
        case Kind::shutDownSimulators:
            if (action.count == 1) return "Shut down the simulator? Apps running in it will close.";
            return "Shut down all " + decimal(action.count) + " simulators? Apps running in them will close.";
        case Kind::quitApp: return "Quit " + action.name + "? It will ask to save anything unsaved.";
        case Kind::unloadOllama: return "Unload the Ollama model? It loads again the next time you use it.";
        case Kind::stopProcesses: {
            const std::string which =
                action.pids.size() == 1 ? "it" : "all " + decimal(static_cast<long long>(action.pids.size()));
            return "Close " + which + "? Anything still using these " + action.name + " will lose them.";
        }
        case Kind::restartDocker: return "Restart Docker Desktop now? Containers stop for about a minute.";
        case Kind::quitDocker: return "Quit Docker Desktop? No containers are running.";
        case Kind::openStorageSettings: return "Open Storage settings?";
    }
    // Reached only by a value that is none of the listed kinds; the text is then empty.
    return {};
}

std::string confirmTitle(Kind kind) {
    switch (kind) {
        case Kind::shutDownSimulators: return "Shut Down";
        case Kind::quitApp: return "Quit";
        case Kind::unloadOllama: return "Unload";
        case Kind::stopProcesses: return "Close";
        case Kind::restartDocker: return "Restart";
        case Kind::quitDocker: return "Quit";
        case Kind::openStorageSettings: return "Open";
    }
    return {};
}

// A phrase rather than a sentence, hence without a full stop. It must name the same thing as the
// question for its kind, since the person sees one after the other.
std::string progressText(const Action& action) {
    switch (action.kind) {
        case Kind::shutDownSimulators: return "Shutting down simulators";
        case Kind::quitApp: return "Asking " + action.name + " to quit";
        case Kind::unloadOllama: return "Unloading the model";
        case Kind::stopProcesses: return "Closing the " + action.name;
        case Kind::restartDocker: return "Restarting Docker Desktop";
        case Kind::quitDocker: return "Quitting Docker Desktop";
        case Kind::openStorageSettings: return "Opening Storage settings";
    }
    return {};
}

Environment systemEnvironment() {
    namespace Platform = Corvane::Platform;
    // The lambdas capture nothing, so the returned Environment can be copied and kept after this
    // call.
    Environment env;
    env.run = [](const std::string& executable, const std::vector<std::string>& arguments, double timeout) {
        return Corvane::Shell::run(executable, arguments, timeout);
    };
    env.runningApplications = [] { return Platform::runningApplications(); };
    env.terminate = [](const App& app) { return Platform::terminateApplication(app); };
    env.isTerminated = [](const App& app) { return Platform::isTerminated(app); };
    env.terminateProcess = [](Corvane::PID pid, std::uint64_t start, const std::string& program) {
        return Platform::terminateProcess(pid, start, program);
    };
    env.processExists = [](Corvane::PID pid, std::uint64_t start) { return Platform::processRuns(pid, start); };
    env.ownPID = [] { return static_cast<Corvane::PID>(Platform::processID()); };
    env.openApplication = [](const std::string& location) { return Platform::openApplication(location); };
    env.open = [](Platform::OpenTarget target) { return Platform::open(target); };
    env.sleep = [](double seconds) { Platform::sleepContinuously(seconds); };
    return env;
}

// The temporary Environment lives until the inner call returns, which is long enough because the
// fixes run to their end within it and keep no reference.
Result perform(const Action& action) { return perform(action, systemEnvironment()); }

// Picks the executor for the kind and returns its result unchanged. The functions that executor
// calls must be set in env, since calling an empty std::function throws; quitApp, for one, uses
// runningApplications, terminate, isTerminated and sleep. A new kind needs a case here and in the
// three text functions above.
Result perform(const Action& action, const Environment& env) {
    switch (action.kind) {
        case Kind::shutDownSimulators: return shutDownSimulators(env);
        case Kind::quitApp: return quitApp(action, env);
        case Kind::unloadOllama: return unloadOllama(action.tool, env);
        case Kind::stopProcesses: return stopProcesses(action, env);
        case Kind::restartDocker: return restartDocker(env);
        case Kind::quitDocker: return quitDocker(env);
        case Kind::openStorageSettings: return openStorageSettings(env);
    }
    return failure("Unknown fix.");
}

}  // namespace Quendle::Actions
