#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "../platform/ReusedPID.h"
#include "../platform/TempTree.h"
#include "Quendle/core/Actions.h"

namespace Actions = Quendle::Actions;
namespace Platform = Corvane::Platform;
using Corvane::Action;
using Corvane::Shell::Output;
using App = Platform::RunningApplication;

namespace {

// A machine made of fakes: every operation is written to `log` in order, sleeps only add up.
struct FakeMachine {
    std::vector<App> apps;
    // Questions, sleeps and refused process signals leave no line here, so an empty log means that
    // nothing on the machine was acted on.
    std::vector<std::string> log;
    double slept = 0;
    int sleeps = 0;
    bool terminateAccepted = true;
    // isTerminated answers true from this check on (1-based); 0 = never.
    int terminatedFromCheck = 0;
    int terminatedChecks = 0;
    // A process exists until this many sleeps have passed; -1 = for ever. Unlisted ids do not exist.
    std::map<Corvane::PID, int> processGoneAfterSleeps;
    // Processes that run another program than the one measured.
    std::set<Corvane::PID> runAnotherProgram;
    Corvane::PID self = 4242;
    bool openApplicationResult = false;
    bool openResult = false;
    // No output at all stands for a tool that could not be run, as opposed to one that ran and
    // failed.
    std::function<std::optional<Output>(const std::string&, const std::vector<std::string>&)> tool =
        [](const std::string&, const std::vector<std::string>&) { return std::optional<Output>(); };

    // The functions capture this machine, not copies of its fields: settings changed later still
    // take effect, and the machine must outlive the environment.
    Actions::Environment environment() {
        Actions::Environment env;
        env.run = [this](const std::string& exe, const std::vector<std::string>& args, double timeout) {
            // Written before the tool answers, so a run that fails is logged too. The time limit
            // is part of the line and loses any fraction: 120.0 becomes "(120 s)".
            std::string line = "run " + exe;
            for (const auto& a : args) line += " " + a;
            log.push_back(line + " (" + std::to_string(static_cast<int>(timeout)) + " s)");
            return tool(exe, args);
        };
        env.runningApplications = [this] { return apps; };
        env.terminate = [this](const App& app) {
            log.push_back("terminate " + std::to_string(app.pid));
            return terminateAccepted;
        };
        env.isTerminated = [this](const App&) {
            // Counting before comparing makes the first check number 1: with terminatedFromCheck
            // at 4, checks 1 to 3 answer false and the fourth true.
            ++terminatedChecks;
            return terminatedFromCheck > 0 && terminatedChecks >= terminatedFromCheck;
        };
        env.terminateProcess = [this](Corvane::PID pid, std::uint64_t start, const std::string&) {
            // An id that is not listed or runs another program gets no signal and no log line. A
            // start time of 0 is left out of the line, so tests without start times expect plain
            // "SIGTERM 10".
            if (!processGoneAfterSleeps.count(pid) || runAnotherProgram.count(pid)) return false;
            log.push_back("SIGTERM " + std::to_string(pid) + (start ? " started " + std::to_string(start) : ""));
            return true;
        };
        env.processExists = [this](Corvane::PID pid, std::uint64_t) {
            auto it = processGoneAfterSleeps.find(pid);
            // With a value of 3 the process exists after 0, 1 and 2 pauses and is gone after the
            // third. With a value of 0 it can still be signalled, being listed, but is gone at the
            // first look.
            return it != processGoneAfterSleeps.end() && (it->second < 0 || sleeps < it->second);
        };
        env.ownPID = [this] { return self; };
        env.openApplication = [this](const std::string& location) {
            log.push_back("openApplication " + location);
            return openApplicationResult;
        };
        env.open = [this](Platform::OpenTarget target) {
            log.push_back(target == Platform::OpenTarget::storageSettings ? "open storage"
                          : target == Platform::OpenTarget::dockerDesktop ? "open docker"
                                                                          : "open activity");
            return openResult;
        };
        env.sleep = [this](double seconds) {
            slept += seconds;
            ++sleeps;
        };
        return env;
    }

    Actions::Result perform(const Action& action) { return Actions::perform(action, environment()); }
};

// The bundle path comes first in the structure but last here, so that callers can leave it out.
// The name is the same for every app, which shows that the answers do not take theirs from the
// list.
App app(Corvane::PID pid, std::string identifier, std::string bundlePath = "") {
    return {std::move(bundlePath), std::move(identifier), "Some App", pid, 1000, "/opt/some/app"};
}

App dockerApp(std::string bundlePath = "/usr/share/applications/docker-desktop.desktop") {
    return app(321, "docker-desktop", std::move(bundlePath));
}

Actions::Result ok(std::string s) { return {true, std::move(s)}; }
Actions::Result failed(std::string s) { return {false, std::move(s)}; }

// A child of this test whose exit is collected by a thread of its own, so that it leaves no
// zombie behind that signal 0 would still reach.
struct Child {
    std::shared_ptr<Platform::ChildProcess> process;
    std::thread reaper;
    // Written by the reaper thread, so it may be read only after joining that thread.
    int status = -1;

    // Runs `script` under /bin/sh; returns once the script has printed its first line.
    explicit Child(const std::string& script) {
        process = Platform::ChildProcess::launch("/bin/sh", {"-c", script}, Platform::environmentWith("X", "1"));
        EXPECT_TRUE(process);
        // Reading to the end returns only once every holder of the pipe has closed it, which is
        // why the scripts send the output of sleep elsewhere. Otherwise the pipe would stay open
        // as long as sleep runs.
        EXPECT_EQ(process->readOutputToEnd(10), "ready\n");
        reaper = std::thread([this] { status = process->waitForExit(); });
    }
    ~Child() {
        // The kill comes first, or the join could wait out the 60 seconds of sleep.
        process->sendSignal(SIGKILL);
        reaper.join();
    }
    // How it ended (its signal number), after killing it if it is still running.
    int endedBy() {
        // A process that has already ended keeps its first cause of death, so SIGTERM comes back
        // if the action closed it, and SIGKILL if it was still running until here.
        process->sendSignal(SIGKILL);
        reaper.join();
        // Joining a thread twice throws, so an empty one takes its place for the destructor, or
        // another call, to join.
        reaper = std::thread([] {});
        return status;
    }
};

// "echo ready" closes the pipe (the program runs with its output elsewhere), so the test knows
// the shell has set up its signal dispositions.
const char* kSleeper = "echo ready; exec /bin/sleep 60 >/dev/null";
// An ignored signal stays ignored across exec, so sleep inherits the trap. The trap is set before
// "ready" is printed, so the test cannot send a signal ahead of it.
const char* kIgnoresTERM = "trap '' TERM; echo ready; exec /bin/sleep 60 >/dev/null";

// A process's start time as the measurement takes it.
std::uint64_t startOf(const Child& child) {
    auto usage = Platform::processUsage(child.process->pid(), "/", false);
    EXPECT_TRUE(usage);
    return usage ? usage->start : 0;
}

// The program it runs once the shell has executed sleep in its place.
std::string programOf(const Child& child) {
    // "ready" is printed before exec, so for a moment the process is still the shell and its path
    // would be the wrong one. The loop gives it 500 polls of 10 ms, about 5 seconds.
    for (int poll = 0; poll < 500; ++poll) {
        auto usage = Platform::processUsage(child.process->pid(), "/", false);
        if (usage && usage->name == "sleep") return Platform::processPath(child.process->pid());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the shell did not execute sleep";
    return {};
}

// ---------------------------------------------------------------------------------------------

TEST(ActionTexts, QuestionsAndLabels) {
    // A count of 1 takes a question of its own, while larger ones name the number. Nothing is
    // performed here, so the process ids and the path are mere fillers.
    struct Case {
        Action action;
        const char* question;
        const char* label;
    } cases[] = {
        {Action::shutDownSimulators(1), "Shut down the simulator? Apps running in it will close.",
         "Shutting down simulators"},
        {Action::shutDownSimulators(5), "Shut down all 5 simulators? Apps running in them will close.",
         "Shutting down simulators"},
        {Action::shutDownSimulators(12), "Shut down all 12 simulators? Apps running in them will close.",
         "Shutting down simulators"},
        {Action::quitApp(812, "Firefox"), "Quit Firefox? It will ask to save anything unsaved.",
         "Asking Firefox to quit"},
        {Action::unloadOllama("/usr/local/bin/ollama"),
         "Unload the Ollama model? It loads again the next time you use it.", "Unloading the model"},
        {Action::stopProcesses({77}, "language servers"),
         "Close it? Anything still using these language servers will lose them.", "Closing the language servers"},
        {Action::stopProcesses({77, 78, 79}, "build daemons"),
         "Close all 3? Anything still using these build daemons will lose them.", "Closing the build daemons"},
        {Action::restartDocker(), "Restart Docker Desktop now? Containers stop for about a minute.",
         "Restarting Docker Desktop"},
        {Action::quitDocker(), "Quit Docker Desktop? No containers are running.", "Quitting Docker Desktop"},
        {Action::openStorageSettings(), "Open Storage settings?", "Opening Storage settings"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Actions::confirmQuestion(c.action), c.question);
        EXPECT_EQ(Actions::progressText(c.action), c.label);
    }
}

// ---------------------------------------------------------------------------------------------
// Simulators

TEST(ShutDownSimulators, RunsSimctlOnceWhateverTheCount) {
    struct Case {
        std::optional<Output> output;
        Actions::Result result;
    } cases[] = {
        {std::nullopt, failed("Couldn't run simctl. Is Xcode installed?")},
        {Output{1, "error"}, failed("simctl couldn't shut them down. Try Simulator, then File, Close.")},
        {Output{0, ""}, ok("Simulators shut down.")},
    };
    for (const auto& c : cases) {
        for (long long count : {1, 5}) {
            FakeMachine machine;
            machine.tool = [&](const std::string&, const std::vector<std::string>&) { return c.output; };
            EXPECT_EQ(machine.perform(Action::shutDownSimulators(count)), c.result);
            // The exact log shows a single run with a limit of 120 seconds, also after a failure:
            // nothing is retried, and 5 simulators need no more commands than 1.
            EXPECT_EQ(machine.log, std::vector<std::string>{"run /usr/bin/xcrun simctl shutdown all (120 s)"});
        }
    }
}

TEST(ShutDownSimulators, MissingXcrunCannotRun) {
    if (Platform::fileExists("/usr/bin/xcrun")) GTEST_SKIP() << "this machine has an xcrun";
    EXPECT_EQ(Actions::perform(Action::shutDownSimulators(2)), failed("Couldn't run simctl. Is Xcode installed?"));
}

// ---------------------------------------------------------------------------------------------
// Apps

TEST(QuitApp, OnlyAListedAppsMainProcessIsAskedToQuit) {
    FakeMachine machine;
    machine.apps = {app(500, "org.gnome.TextEditor"), app(700, "firefox")};
    // 600 is alive somewhere (say, a helper of one of the apps), but no app's main process.
    machine.processGoneAfterSleeps[600] = -1;
    // An id missing from the list of apps counts as already quit, although its process lives. The
    // name in the answer comes from the action, not from the list.
    EXPECT_EQ(machine.perform(Action::quitApp(600, "Text Editor")), ok("Text Editor already quit."));
    EXPECT_TRUE(machine.log.empty());
    EXPECT_EQ(machine.sleeps, 0);
}

TEST(QuitApp, OutcomesAndWaits) {
    struct Case {
        bool accepted;
        int terminatedFromCheck;
        Actions::Result result;
        // A check comes before each pause of half a second, so there is one more check than
        // pauses: 4 checks give 3 pauses, 1.5 seconds, and the limit of 10 seconds gives 21. A
        // refused request is not followed by a check at all.
        int checks;
        double slept;
    } cases[] = {
        {false, 1, failed("Firefox didn't accept the request to quit."), 0, 0},
        {true, 1, ok("Firefox quit."), 1, 0},
        {true, 4, ok("Firefox quit."), 4, 1.5},
        // The last check comes after the 20th pause.
        {true, 21, ok("Firefox quit."), 21, 10},
        {true, 0, failed("Firefox is still open. It may be asking you to save something."), 21, 10},
    };
    for (const auto& c : cases) {
        FakeMachine machine;
        machine.apps = {app(500, "org.gnome.TextEditor"), app(700, "firefox")};
        machine.terminateAccepted = c.accepted;
        machine.terminatedFromCheck = c.terminatedFromCheck;
        EXPECT_EQ(machine.perform(Action::quitApp(700, "Firefox")), c.result);
        EXPECT_EQ(machine.log, std::vector<std::string>{"terminate 700"});
        EXPECT_EQ(machine.terminatedChecks, c.checks);
        EXPECT_DOUBLE_EQ(machine.slept, c.slept);
    }
}

// The demo's process id 99999, or any other, may be a live process here that is nobody's app.
TEST(QuitApp, ALiveProcessThatIsNoAppIsLeftAlone) {
    Child child(kSleeper);
    EXPECT_EQ(Actions::perform(Action::quitApp(child.process->pid(), "Demo App")), ok("Demo App already quit."));
    EXPECT_TRUE(child.process->isRunning());
    // Had it been sent SIGTERM, that would be how it ended.
    EXPECT_EQ(child.endedBy(), SIGKILL);
}

TEST(QuitDocker, OutcomesAndWaits) {
    {
        FakeMachine machine;
        // Docker Desktop is known by its desktop entry id only.
        machine.apps = {app(300, "com.docker.docker")};
        EXPECT_EQ(machine.perform(Action::quitDocker()), ok("Docker Desktop already quit."));
        EXPECT_TRUE(machine.log.empty());
    }
    struct Case {
        // Check number 3 follows two pauses of half a second, 1 second in all; the value 0 runs
        // into Docker's longer limit of 60 seconds.
        int terminatedFromCheck;
        Actions::Result result;
        double slept;
    } cases[] = {
        {3, ok("Docker Desktop quit."), 1},
        {0, failed("Docker Desktop is still quitting. Check its menu bar icon."), 60},
    };
    for (const auto& c : cases) {
        FakeMachine machine;
        machine.apps = {app(100, "firefox"), dockerApp()};
        machine.terminateAccepted = false;  // the answer is not looked at
        machine.terminatedFromCheck = c.terminatedFromCheck;
        EXPECT_EQ(machine.perform(Action::quitDocker()), c.result);
        EXPECT_EQ(machine.log, std::vector<std::string>{"terminate 321"});
        EXPECT_DOUBLE_EQ(machine.slept, c.slept);
    }
}

TEST(RestartDocker, NotRunningOrNotQuitting) {
    FakeMachine none;
    // Restarting fails when there is nothing to restart, whereas quitting treats the same
    // situation as done.
    EXPECT_EQ(none.perform(Action::restartDocker()), failed("Docker Desktop isn't running."));
    EXPECT_TRUE(none.log.empty());

    FakeMachine stuck;
    stuck.apps = {dockerApp()};
    // Both ways of opening would succeed, so the log without an open line shows that none was
    // tried while Docker still ran.
    stuck.openApplicationResult = stuck.openResult = true;
    EXPECT_EQ(stuck.perform(Action::restartDocker()),
              failed("Docker Desktop didn't quit in time. Nothing was forced."));
    EXPECT_EQ(stuck.log, std::vector<std::string>{"terminate 321"});
    // A check before the first pause and one after each of 180 pauses of half a second: 90
    // seconds.
    EXPECT_EQ(stuck.terminatedChecks, 181);
    EXPECT_DOUBLE_EQ(stuck.slept, 90);
}

TEST(RestartDocker, ReopensWhereItWasThenThroughTheDesktop) {
    const std::string entry = "/usr/share/applications/docker-desktop.desktop";
    const auto started = ok("Docker Desktop is starting again. Containers set to restart come back in a minute.");
    const auto notStarted = failed("Docker Desktop quit but didn't start again. Open it from Applications.");
    struct Case {
        std::string bundlePath;
        // opensService matters only when opening the application fails; in the first and last row
        // it is never reached.
        bool opensApplication, opensService;
        std::vector<std::string> log;
        Actions::Result result;
    } cases[] = {
        {entry, true, false, {"terminate 321", "openApplication " + entry}, started},
        {entry, false, true, {"terminate 321", "openApplication " + entry, "open docker"}, started},
        {entry, false, false, {"terminate 321", "openApplication " + entry, "open docker"}, notStarted},
        {"", true, false, {"terminate 321", "openApplication /Applications/Docker.app"}, started},
    };
    for (const auto& c : cases) {
        FakeMachine machine;
        machine.apps = {dockerApp(c.bundlePath)};
        machine.terminateAccepted = false;
        machine.terminatedFromCheck = 2;
        machine.openApplicationResult = c.opensApplication;
        machine.openResult = c.opensService;
        EXPECT_EQ(machine.perform(Action::restartDocker()), c.result);
        EXPECT_EQ(machine.log, c.log);
        // One poll's pause, then the three seconds before reopening.
        EXPECT_EQ(machine.sleeps, 2);
        EXPECT_DOUBLE_EQ(machine.slept, 3.5);
    }
}

TEST(OpenStorageSettings, OpensTheDesktopsStorageTool) {
    for (bool opens : {true, false}) {
        FakeMachine machine;
        machine.openResult = opens;
        EXPECT_EQ(machine.perform(Action::openStorageSettings()),
                  opens ? ok("Opened Storage settings.") : failed("Couldn't open Storage settings."));
        EXPECT_EQ(machine.log, std::vector<std::string>{"open storage"});
    }
}

// ---------------------------------------------------------------------------------------------
// Ollama

TEST(UnloadOllama, ModelNamesFromTheListing) {
    const std::string header = "NAME              ID              SIZE      PROCESSOR    UNTIL\n";
    // The first word of a line is the model's name, and the first line that isn't blank is dropped
    // as the header. In "  qwen2.5:7b 845dbda0ea48" the name is therefore qwen2.5:7b, and a last
    // line without a newline still counts.
    struct Case {
        std::string listing;
        std::vector<std::string> stopped;
    } cases[] = {
        {"", {}},
        {header, {}},
        {header + "\n\n", {}},
        {header + "llama3.2:3b    a80c4f17acd5    4.0 GB    100% GPU     4 minutes from now\n", {"llama3.2:3b"}},
        // Blank and space-only lines hold no name; leading spaces are not part of one.
        {"\n" + header + "\n   \n  qwen2.5:7b 845dbda0ea48\nmistral", {"qwen2.5:7b", "mistral"}},
        // Without a header the first line is still taken for one.
        {"phi3 x\n", {}},
    };
    for (const auto& c : cases) {
        FakeMachine machine;
        machine.tool = [&](const std::string&, const std::vector<std::string>& args) {
            // Only ps gets the listing; each stop answers with no text and status 0, so the log
            // depends on the names alone.
            return std::optional<Output>(Output{0, args[0] == "ps" ? c.listing : ""});
        };
        machine.perform(Action::unloadOllama("/opt/ollama"));
        // Models are stopped one by one in the order of the listing, ps with a limit of 10 seconds
        // and each stop with 30.
        std::vector<std::string> expected = {"run /opt/ollama ps (10 s)"};
        for (const auto& name : c.stopped) expected.push_back("run /opt/ollama stop " + name + " (30 s)");
        EXPECT_EQ(machine.log, expected) << c.listing;
    }
}

class OllamaStandIn : public ::testing::Test {
protected:
    // GoogleTest builds the fixture anew for each test, so each has a tree object of its own.
    TempTree tree;

    // An ollama whose `ps` prints `listing` and whose `stop` fails for `failing`; every stop is
    // written to the file "stops".
    std::string tool(const std::string& listing, const std::string& failing = "", int psStatus = 0) {
        // The listing goes into a file that the script prints, so its text needs no shell quoting.
        // ps prints it even when psStatus makes the command fail, and commands other than ps and
        // stop exit with 2.
        tree.write("listing", listing);
        tree.write("ollama",
                   "#!/bin/sh\n"
                   "case \"$1\" in\n"
                   "  ps) cat '" +
                       tree.path("listing") + "'; exit " + std::to_string(psStatus) +
                       " ;;\n"
                       "  stop) echo \"$2\" >> '" +
                       tree.path("stops") +
                       "'\n"
                       "        [ \"$2\" = '" +
                       failing +
                       "' ] && exit 1; exit 0 ;;\n"
                       "esac\nexit 2\n");
        ::chmod(tree.path("ollama").c_str(), 0755);
        return tree.path("ollama");
    }
    std::string stops() { return Platform::readWholeFile(tree.path("stops")).value_or(""); }
};

const char* kHeader = "NAME    ID    SIZE    PROCESSOR    UNTIL\n";

TEST_F(OllamaStandIn, HeaderOnlyMeansNothingWasLoaded) {
    EXPECT_EQ(Actions::perform(Action::unloadOllama(tool(kHeader))), ok("No model was loaded."));
    EXPECT_EQ(stops(), "");
}

TEST_F(OllamaStandIn, OneFailedStopFailsAfterTryingEveryModel) {
    auto ollama =
        tool(std::string(kHeader) + "llama3:8b  365c0bd3c000  6.7 GB\nphi3:mini  4f2222927938  3.0 GB\n", "llama3:8b");
    EXPECT_EQ(Actions::perform(Action::unloadOllama(ollama)),
              failed("Ollama didn't unload every model. Try `ollama stop` in Terminal."));
    EXPECT_EQ(stops(), "llama3:8b\nphi3:mini\n");
}

TEST_F(OllamaStandIn, EveryModelUnloaded) {
    EXPECT_EQ(Actions::perform(Action::unloadOllama(tool(std::string(kHeader) + "phi3:mini 4f22 3.0 GB\n"))),
              ok("The model is unloaded."));
    EXPECT_EQ(Actions::perform(Action::unloadOllama(tool(std::string(kHeader) + "a 1\nb 2\nc 3\n"))),
              ok("3 models are unloaded."));
}

TEST_F(OllamaStandIn, UnreachableOllama) {
    const auto unreachable = failed("Couldn't reach Ollama. Is it still running?");
    EXPECT_EQ(Actions::perform(Action::unloadOllama(tree.path("no-such-ollama"))), unreachable);
    // Here a model is printed, but ps exits with 1: the status decides, and the model is not
    // stopped.
    EXPECT_EQ(Actions::perform(Action::unloadOllama(tool(std::string(kHeader) + "phi3 x\n", "", 1))), unreachable);
    EXPECT_EQ(stops(), "");
}

// ---------------------------------------------------------------------------------------------
// Processes

TEST(StopProcesses, InitGroupsAndItselfAreNeverTargets) {
    FakeMachine machine;
    // To kill, 0 means the caller's own process group and -1 every process it may signal; 1 is
    // init and 4242 this machine's own id. All are listed as living for ever, so signalling one
    // would show in the log.
    for (Corvane::PID pid : {0, 1, -1, 4242}) machine.processGoneAfterSleeps[pid] = -1;
    EXPECT_EQ(machine.perform(Action::stopProcesses({0, 1, -1, 4242}, "helpers")), ok("Closed the helpers."));
    EXPECT_TRUE(machine.log.empty());
    EXPECT_EQ(machine.sleeps, 0);

    FakeMachine empty;
    EXPECT_EQ(empty.perform(Action::stopProcesses({}, "helpers")), ok("Closed the helpers."));
}

TEST(StopProcesses, PollsAQuarterSecondTwentyTimes) {
    struct Case {
        // The number of pauses after which each id is gone. With 11 set to 3, the action pauses
        // three times for a quarter second, 0.75 seconds; -1 makes it use up all 20, which is 5
        // seconds.
        std::map<Corvane::PID, int> goneAfter;
        Actions::Result result;
        int sleeps;
    } cases[] = {
        {{{10, 0}, {11, 0}}, ok("Closed the workers."), 0},
        {{{10, 0}, {11, 3}}, ok("Closed the workers."), 3},
        // Gone only after the last pause: counted afterwards, still a success.
        {{{10, 20}, {11, 1}}, ok("Closed the workers."), 20},
        {{{10, -1}, {11, 2}}, failed("1 of them didn't close. Nothing was forced."), 20},
        {{{10, -1}, {11, -1}}, failed("2 of them didn't close. Nothing was forced."), 20},
    };
    for (const auto& c : cases) {
        FakeMachine machine;
        machine.processGoneAfterSleeps = c.goneAfter;
        EXPECT_EQ(machine.perform(Action::stopProcesses({10, 1, 11}, "workers")), c.result);
        EXPECT_EQ(machine.log, (std::vector<std::string>{"SIGTERM 10", "SIGTERM 11"}));
        EXPECT_EQ(machine.sleeps, c.sleeps);
        EXPECT_DOUBLE_EQ(machine.slept, c.sleeps * 0.25);
    }
}

TEST(StopProcesses, LeavesAloneWhatRunsAnotherProgramNow) {
    // Ids 10, 11 and 12; those in `another` run another program than the one measured.
    struct Case {
        // An id in this set and in goneAfter refuses the signal but still exists: it was left
        // alone. An id in this set alone refuses it too but no longer exists: it counts as closed.
        // The last row has 11 in that second state.
        std::set<Corvane::PID> another;
        std::map<Corvane::PID, int> goneAfter;
        Actions::Result result;
        std::vector<std::string> log;
        // Only signalled processes are waited for: in the first row 12 takes 2 pauses while 11,
        // which never ends, adds none.
        int sleeps;
    } cases[] = {
        {{11},
         {{10, 0}, {11, -1}, {12, 2}},
         ok("Closed 2 of the 3 workers. 1 of them runs another program now and was left alone."),
         {"SIGTERM 10", "SIGTERM 12"},
         2},
        {{10, 11},
         {{10, -1}, {11, -1}, {12, 0}},
         ok("Closed 1 of the 3 workers. 2 of them run other programs now and were left alone."),
         {"SIGTERM 12"},
         0},
        // Nothing signalled, nothing waited for.
        {{10, 11, 12},
         {{10, -1}, {11, -1}, {12, -1}},
         ok("Closed none of the workers. 3 of them run other programs now and were left alone."),
         {},
         0},
        {{11},
         {{10, -1}, {11, -1}, {12, 0}},
         failed("1 of them didn't close. Nothing was forced. 1 of them runs another program now and was left alone."),
         {"SIGTERM 10", "SIGTERM 12"},
         20},
        // One that is gone was not left alone.
        {{11}, {{10, 0}, {12, 0}}, ok("Closed the workers."), {"SIGTERM 10", "SIGTERM 12"}, 0},
    };
    for (const auto& c : cases) {
        FakeMachine machine;
        machine.processGoneAfterSleeps = c.goneAfter;
        machine.runAnotherProgram = c.another;
        EXPECT_EQ(machine.perform(Action::stopProcesses({10, 11, 12}, "workers")), c.result);
        EXPECT_EQ(machine.log, c.log);
        EXPECT_EQ(machine.sleeps, c.sleeps);
    }
}

TEST(StopProcesses, AProcessIgnoringSIGTERMKeepsRunning) {
    // The ignoring process stands in the middle, so the third one's end shows that the action goes
    // on past it.
    Child first(kSleeper), stubborn(kIgnoresTERM), third(kSleeper);
    auto start = std::chrono::steady_clock::now();
    auto result =
        Actions::perform(Action::stopProcesses({first.process->pid(), stubborn.process->pid(), third.process->pid()},
                                               "test helpers", {startOf(first), startOf(stubborn), startOf(third)},
                                               {programOf(first), programOf(stubborn), programOf(third)}));
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(result, failed("1 of them didn't close. Nothing was forced."));
    EXPECT_GE(waited, 5.0);  // all twenty pauses
    EXPECT_TRUE(stubborn.process->isRunning());
    // The action has returned by now, so a process it closed is already gone and the kill in
    // endedBy comes too late to change the cause.
    EXPECT_EQ(first.endedBy(), SIGTERM);
    EXPECT_EQ(third.endedBy(), SIGTERM);
    EXPECT_EQ(stubborn.endedBy(), SIGKILL);  // by this test, not by the fix
}

TEST(StopProcesses, ProcessesThatCloseSucceed) {
    Child first(kSleeper), second(kSleeper);
    EXPECT_EQ(Actions::perform(Action::stopProcesses({first.process->pid(), second.process->pid()}, "test helpers",
                                                     {startOf(first), startOf(second)},
                                                     {programOf(first), programOf(second)})),
              ok("Closed the test helpers."));
    EXPECT_EQ(first.endedBy(), SIGTERM);
    EXPECT_EQ(second.endedBy(), SIGTERM);
}

// The measured process still runs, but another program than the one measured (or none known):
// it is no longer what the fix was offered for and gets no signal.
TEST(StopProcesses, AProcessRunningAnotherProgramIsLeftAlone) {
    Child measured(kSleeper), changed(kSleeper), unknown(kSleeper);
    // All three are started alike, but the second is passed with a changed path in the same
    // folder, such as /usr/bin/ImportantWork for /usr/bin/sleep, and the third has no entry in the
    // list. Their start times are right, so the program alone makes the difference.
    const std::string program = programOf(measured);
    EXPECT_EQ(Actions::perform(
                  Action::stopProcesses({measured.process->pid(), changed.process->pid(), unknown.process->pid()},
                                        "test helpers", {startOf(measured), startOf(changed), startOf(unknown)},
                                        {program, program.substr(0, program.rfind('/') + 1) + "ImportantWork"})),
              ok("Closed 1 of the 3 test helpers. 2 of them run other programs now and were left alone."));
    EXPECT_TRUE(changed.process->isRunning());
    EXPECT_TRUE(unknown.process->isRunning());
    EXPECT_EQ(measured.endedBy(), SIGTERM);
    EXPECT_EQ(changed.endedBy(), SIGKILL);  // by this test, not by the fix
    EXPECT_EQ(unknown.endedBy(), SIGKILL);
}

// Between the measurement and the click, a measured process ends and another process of the
// person takes its id: that one is not signalled, and the measured one counts as closed. A
// process whose start time was never measured is not signalled either.
TEST(StopProcesses, AProcessThatTookAMeasuredIdIsLeftAlone) {
    if (auto why = ReusedPID::unavailable(); !why.empty()) GTEST_SKIP() << why;
    pid_t pid = 0;
    std::uint64_t start = 0;
    std::unique_ptr<Child> newcomer;
    // Another process of the machine may take the freed id first; then again with a new one.
    for (int attempt = 0; attempt < 5 && !newcomer; ++attempt) {
        auto measured = std::make_unique<Child>(kSleeper);
        pid = measured->process->pid();
        start = startOf(*measured);
        // endedBy also waits for the reaper, so the process is collected here. Until then its id
        // would stay taken by a zombie and could not be given out again.
        EXPECT_EQ(measured->endedBy(), SIGKILL);
        measured.reset();
        // The first function starts the newcomer and returns its id; the second discards it, which
        // leaves newcomer null and makes the loop try again.
        ReusedPID::launchAt(
            pid,
            [&] {
                newcomer = std::make_unique<Child>(kSleeper);
                return newcomer->process->pid();
            },
            [&](pid_t) { newcomer.reset(); });
    }
    ASSERT_TRUE(newcomer) << "no process could be started at a freed id";
    // Equal start times would make the old and the new process look alike, and the test would show
    // nothing.
    ASSERT_NE(startOf(*newcomer), start);

    Child other(kSleeper);
    // The id is passed with the ended process's start but the newcomer's true program, so only the
    // start time can give it away. The second id has neither a start nor a program, as the lists
    // hold one entry each.
    EXPECT_EQ(Actions::perform(
                  Action::stopProcesses({pid, other.process->pid()}, "test browsers", {start}, {programOf(*newcomer)})),
              ok("Closed the test browsers."));
    EXPECT_TRUE(newcomer->process->isRunning());
    EXPECT_TRUE(other.process->isRunning());
    EXPECT_EQ(newcomer->endedBy(), SIGKILL);  // by this test, not by the fix
    EXPECT_EQ(other.endedBy(), SIGKILL);
}

}  // namespace
