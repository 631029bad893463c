/*
 * Checks the findings about memory that the rules draw from a snapshot, for simulators, Docker,
 * apps and loose processes, local models, test browsers and coding agents. A test starts from a
 * quiet or strained snapshot, puts in the group under test, runs assess and usually picks the
 * finding by its id. Full findings are compared where wording, action and priority matter
 * together; tables then try values on and just below the limits. Strained memory lowers several
 * limits, which is why some tables use both fixtures. The last test covers the order of the
 * resulting list.
 */
#include <gtest/gtest.h>

#include <functional>

#include "RulesFixture.h"

using namespace Corvane;
using namespace RulesFixture;

namespace {

// Devices and process group are set separately, so a test can give one without the other.
Snapshot withSimulators(int booted, Bytes memory, double cpu) {
    Snapshot s = quiet();
    s.groups = {group("simulators", "Simulators", GroupKind::simulators, memory, cpu, 12)};
    for (int i = 0; i < booted; ++i) s.simulators.push_back({"iPhone " + std::to_string(i), "UDID", "iOS 18.2"});
    return s;
}

// There are two kinds of nothing in containers: nullopt means the list could not be read, an empty
// vector means that no container is running. The rules word and rank them differently.
Snapshot withDocker(Bytes backend, std::optional<std::vector<DockerContainer>> containers, bool running = true) {
    Snapshot s = quiet();
    s.groups = {group("docker", "Docker", GroupKind::docker, backend, 0, 4)};
    s.docker = DockerStatus{running, backend, std::move(containers), std::nullopt};
    return s;
}

}  // namespace

TEST(MemoryFindings, Simulators) {
    // 5 % of the CPU is not mentioned here; for simulators the text has it at 10 %, as the later
    // case at exactly 0.1 shows. The priority is the memory in bytes: 800 * 1'048'576 is
    // 838'860'800.
    EXPECT_EQ(
        findingWithId(Rules::assess(withSimulators(1, 800 * MiB, 0.05)), "simulators"),
        (Finding{"simulators", "Shut down 1 simulator", "Booted simulators keep their memory until you shut them down.",
                 "800 MB", "frees", Action::shutDownSimulators(1),
                 "1 iOS simulator is booted and use 800 MB of memory.", 838'860'800.0}));

    const auto two = findingWithId(Rules::assess(withSimulators(2, 800 * MiB, 0.12)), "simulators");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->title, "Shut down 2 simulators");
    EXPECT_EQ(two->detail,
              "Booted simulators keep their memory until you shut them down. They are also using 12% of the CPU.");
    EXPECT_EQ(two->fact, "2 iOS simulators are booted and use 800 MB of memory and 12% of the CPU.");
    EXPECT_EQ(two->action, Action::shutDownSimulators(2));
    const auto tenth = findingWithId(Rules::assess(withSimulators(1, 800 * MiB, 0.1)), "simulators");
    ASSERT_TRUE(tenth);
    EXPECT_EQ(tenth->fact, "1 iOS simulator is booted and use 800 MB of memory and 10% of the CPU.");

    // Devices without simulator processes, or simulator processes without devices: nothing.
    Snapshot devicesOnly = withSimulators(2, 800 * MiB, 0);
    devicesOnly.groups.clear();
    EXPECT_TRUE(Rules::assess(devicesOnly).findings.empty());
    EXPECT_TRUE(Rules::assess(withSimulators(0, 800 * MiB, 0)).findings.empty());
}

TEST(MemoryFindings, DockerVariants) {
    const std::vector<DockerContainer> twoSmall{{"db", 512 * MiB}, {"web", 512 * MiB}};
    // The gain is what Docker holds, less what the containers use, less a further 1 GiB: 5 - 1 - 1
    // gives 3. That number is both the impact and the priority.
    EXPECT_EQ(findingWithId(Rules::assess(withDocker(5 * GiB, twoSmall)), "docker"),
              (Finding{"docker", "Restart Docker Desktop",
                       "Its 2 containers use 1 GB, but Docker holds 5 GB. A restart gives the rest back, and "
                       "containers set to restart come back on their own.",
                       "3 GB", "frees about", Action::restartDocker(),
                       "Docker Desktop holds 5 GB of memory while its 2 running containers use 1 GB. Restarting it "
                       "would free about 3 GB.",
                       3.0 * GiB}));
    // With unreadable containers the gain is unknown, so the impact is the whole 8 GiB, labelled
    // as used, while the priority is half of that.
    EXPECT_EQ(findingWithId(Rules::assess(withDocker(8 * GiB, std::nullopt)), "docker"),
              (Finding{"docker", "Restart Docker Desktop",
                       "Docker is holding 8 GB. Its containers could not be read, so how much a restart frees is "
                       "unknown.",
                       "8 GB", "uses", Action::restartDocker(), "Docker Desktop holds 8 GB of memory.", 4.0 * GiB}));
    // With no containers the advice is to quit rather than restart, and all of the memory counts
    // as gain. 1 GiB is enough for a finding; one byte less, in the table below, is not.
    EXPECT_EQ(findingWithId(Rules::assess(withDocker(GiB, std::vector<DockerContainer>{})), "docker"),
              (Finding{"docker", "Quit Docker Desktop", "No containers are running, but Docker still holds 1 GB.",
                       "1 GB", "frees", Action::quitDocker(),
                       "Docker Desktop is running with no containers and holds 1 GB of memory.", 1.0 * GiB}));

    // 12 GiB is exactly twice the 6 GiB in use, which is enough; 11 GiB in the table below is not.
    // The impact is 12 - 6 - 1, so 5 GiB.
    const auto one =
        findingWithId(Rules::assess(withDocker(12 * GiB, std::vector<DockerContainer>{{"db", 6 * GiB}})), "docker");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->detail.substr(0, 32), "Its 1 container use 6 GB, but Do");
    EXPECT_EQ(one->impact, "5 GB");
    EXPECT_NE(one->fact.find("its 1 running container use 6 GB"), std::string::npos);

    struct Quiet {
        const char* name;
        Snapshot snapshot;
    };
    // Three of these overflow 64 bits. A sum that wrapped round would be 2^63 - 3, less than half
    // of the backend, and a restart would be advised for memory the containers use. The sum
    // therefore must not wrap.
    const Bytes huge = UINT64_MAX / 2;
    // The first four miss a limit narrowly: 5 GiB held, twice the containers' use, 8 GiB when they
    // cannot be read and 1 GiB when there are none.
    const std::vector<Quiet> none{
        {"backend 4.99 GiB over 1 GiB of containers", withDocker(static_cast<Bytes>(4.99 * GiB), twoSmall)},
        {"backend below twice the containers", withDocker(11 * GiB, std::vector<DockerContainer>{{"db", 6 * GiB}})},
        {"unreadable containers, 7.9 GiB", withDocker(static_cast<Bytes>(7.9 * GiB), std::nullopt)},
        {"no containers, just under 1 GiB", withDocker(GiB - 1, std::vector<DockerContainer>{})},
        {"not running", withDocker(10 * GiB, std::vector<DockerContainer>{}, false)},
        {"container sums at the limit",
         withDocker(UINT64_MAX, std::vector<DockerContainer>{{"a", huge}, {"b", huge}, {"c", huge}})},
    };
    for (const auto& c : none) EXPECT_FALSE(findingWithId(Rules::assess(c.snapshot), "docker")) << c.name;
}

TEST(MemoryFindings, AppsAndProcesses) {
    // A quittable browser at 20 % of memory and 30 % of the CPU gets no processor finding of its own.
    Snapshot browser = quiet();
    // A fifth of 16 GiB is 3'435'973'836.8 bytes, rounded up here and shown as 3.2 GB.
    browser.groups = {app("Safari", 3'435'973'837, 0.30, 14, 321)};
    // The quit fix names the app's main process as measured: its entry and its start time.
    browser.groups[0].pids = {320, 321};
    // pids and starts run in parallel: 321 is the second pid, so the action carries the second
    // start, 6'000.
    browser.groups[0].starts = {5'000, 6'000};
    const Assessment a = Rules::assess(browser);
    EXPECT_EQ(ids(a), std::vector<std::string>{"app:/Applications/Safari.app"});
    EXPECT_EQ(a.findings[0],
              (Finding{"app:/Applications/Safari.app", "Quit Safari",
                       "Closing tabs you don't need frees most of this. Quitting asks it to close normally. It is also "
                       "using 30% of the CPU.",
                       "3.2 GB", "frees", Action::quitApp(321, "Safari", "/Applications/Safari.app", 6'000),
                       "Safari uses 3.2 GB of memory and 30% of the CPU.", 3'435'973'837.0}));

    Snapshot node = strained();
    // 1.6 GiB passes the 1.5 GiB limit that applies under strained memory, but would be too little
    // on a quiet machine. Without a pid to quit there is no action, and the text says to stop it
    // where it was started.
    node.groups = {group("exe:node", "node", GroupKind::process, 1'717'986'918, 0.01, 3)};
    EXPECT_EQ(findingWithId(Rules::assess(node), "app:exe:node"),
              (Finding{"app:exe:node", "Stop node",
                       "3 processes, started from a terminal or another tool. Stop them there if you don't need them.",
                       "1.6 GB", "frees", std::nullopt,
                       "3 node processes use 1.6 GB of memory. It is not an app that can be quit from here.",
                       1'717'986'918.0}));

    struct Wording {
        const char* name;
        AppGroup group;
        const char* detail;
        const char* fact;
    };
    // The CPU share enters in two places: the fact adds it from 5 %, while the detail needs more,
    // as 5 % gives no note and 15 % does. Whether a group can be quit depends on the pid, not on
    // its kind: Helper is an app without one and is worded like a process. Pronouns follow the
    // number of processes.
    const std::vector<Wording> wordings{
        {"quittable app, CPU note and tail", app("Xcode", 4 * GiB, 0.15, 5),
         "Quitting asks it to close normally, so it can save first. It is also using 15% of the CPU.",
         "Xcode uses 4 GB of memory and 15% of the CPU."},
        {"tail from 5 % without the note", app("Xcode", 4 * GiB, 0.05, 5),
         "Quitting asks it to close normally, so it can save first.", "Xcode uses 4 GB of memory and 5% of the CPU."},
        {"below 5 % no tail", app("Xcode", 4 * GiB, 0.049, 5),
         "Quitting asks it to close normally, so it can save first.", "Xcode uses 4 GB of memory."},
        {"one process, not quittable", group("exe:python3", "python3", GroupKind::process, 3 * GiB, 0.2, 1),
         "Started from a terminal or another tool. Stop it there if you don't need it. It is also using 20% of the CPU.",
         "python3 uses 3 GB of memory and 20% of the CPU. It is not an app that can be quit from here."},
        {"several processes, not quittable", group("exe:java", "java", GroupKind::process, 3 * GiB, 0.2, 2),
         "2 processes, started from a terminal or another tool. Stop them there if you don't need them. They are also "
         "using 20% of the CPU.",
         "2 java processes use 3 GB of memory and 20% of the CPU. It is not an app that can be quit from here."},
        {"an app kind without a quit-able pid", app("Helper", 3 * GiB, 0, 4, std::nullopt),
         "4 processes, started from a terminal or another tool. Stop them there if you don't need them.",
         "4 Helper processes use 3 GB of memory. It is not an app that can be quit from here."},
    };
    for (const auto& w : wordings) {
        Snapshot s = quiet();
        s.groups = {w.group};
        // App and process findings put app: in front of the group key; models and agents use the
        // key unchanged.
        const auto f = findingWithId(Rules::assess(s), "app:" + w.group.key);
        ASSERT_TRUE(f) << w.name;
        EXPECT_EQ(f->detail, w.detail) << w.name;
        EXPECT_EQ(f->fact, w.fact) << w.name;
        EXPECT_EQ(f->title, (w.group.quittablePID ? "Quit " : "Stop ") + w.group.name) << w.name;
    }

    struct Threshold {
        const char* name;
        Snapshot base;
        AppGroup group;
        bool expected;
    };
    // 15 % of 16 GiB is 2'576'980'377.6 bytes, so 2'576'980'378 is the first whole number to pass.
    // With 20 GiB the limit is a round 3 GiB, which shows that reaching it is enough. Finder and
    // the system group give nothing even at 4 GiB.
    const std::vector<Threshold> thresholds{
        {"15 % of memory exactly", quiet(), app("A", 2'576'980'378), true},
        {"just under 15 %", quiet(), app("A", 2'576'980'377), false},
        {"15 % of a 20 GiB machine exactly",
         [] {
             Snapshot s = quiet();
             s.memory.total = 20 * GiB;
             return s;
         }(),
         app("A", 3 * GiB), true},
        {"1.5 GiB while strained", strained(), app("A", 1'610'612'736), true},
        {"just under 1.5 GiB while strained", strained(), app("A", 1'610'612'735), false},
        {"1.6 GiB process while not strained", quiet(),
         group("exe:node", "node", GroupKind::process, 1'717'986'918, 0, 3), false},
        {"Finder above 15 %", quiet(), app("Finder", 4 * GiB), false},
        {"a system group is not an app", quiet(), group("macos", "macOS", GroupKind::system, 4 * GiB), false},
    };
    for (const auto& t : thresholds) {
        Snapshot s = t.base;
        s.groups = {t.group};
        EXPECT_EQ(findingWithId(Rules::assess(s), "app:" + t.group.key).has_value(), t.expected) << t.name;
    }
}

TEST(MemoryFindings, LocalModels) {
    AppGroup ollama = group("llm:ollama", "Ollama", GroupKind::llm, 2'684'354'560, 0, 2);
    // With a tool path the finding can offer to unload the model. Once it is reset below, title
    // and detail change to advice and the action is empty.
    ollama.toolPath = "/usr/local/bin/ollama";
    Snapshot s = quiet();
    s.groups = {ollama};
    EXPECT_EQ(
        findingWithId(Rules::assess(s), "llm:ollama"),
        (Finding{"llm:ollama", "Unload the Ollama model",
                 "Ollama keeps a model in memory after you use it. Unloading frees it now, and it loads again "
                 "the next time you ask it something.",
                 "2.5 GB", "frees", Action::unloadOllama("/usr/local/bin/ollama"),
                 "Ollama is keeping a local AI model loaded, using 2.5 GB of memory.", 2'684'354'560.0, "Ollama"}));

    ollama.toolPath.reset();
    // The snapshot holds its own copy of the group, so the changed one has to be put in again.
    s.groups = {ollama};
    auto f = findingWithId(Rules::assess(s), "llm:ollama");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->title, "Stop Ollama");
    EXPECT_EQ(f->detail, "Ollama is keeping a model loaded. Stop it where you started it if you're done with it.");
    EXPECT_FALSE(f->action);

    // LM Studio has a pid, so quitting the app is offered as the action, though the title asks for
    // the model to be ejected. The expected action names neither a path nor a start time.
    s.groups = {group("llm:lmstudio", "LM Studio", GroupKind::llm, 3 * GiB, 0, 3, 777)};
    f = findingWithId(Rules::assess(s), "llm:lmstudio");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->title, "Eject the LM Studio model");
    EXPECT_EQ(f->detail,
              "LM Studio is keeping a model loaded. Eject it in LM Studio, or quit the app to free all of it.");
    EXPECT_EQ(f->action, Action::quitApp(777, "LM Studio"));
    EXPECT_EQ(f->cause, "LM Studio");

    struct Threshold {
        const char* name;
        Snapshot base;
        Bytes memory;
        bool expected;
    };
    // Both limits include the value itself: 2 GiB normally, 1 GiB under strained memory.
    const std::vector<Threshold> thresholds{
        {"2 GiB", quiet(), 2 * GiB, true},
        {"just under 2 GiB", quiet(), 2 * GiB - 1, false},
        {"1 GiB while strained", strained(), GiB, true},
        {"just under 1 GiB while strained", strained(), GiB - 1, false},
    };
    for (const auto& t : thresholds) {
        Snapshot v = t.base;
        v.groups = {group("llm:llamacpp", "llama.cpp", GroupKind::llm, t.memory)};
        EXPECT_EQ(findingWithId(Rules::assess(v), "llm:llamacpp").has_value(), t.expected) << t.name;
    }
}

TEST(MemoryFindings, TestBrowsers) {
    // Six processes but three pids: the text counts the processes, the action takes the pids as
    // listed.
    AppGroup browsers = group("automation", "Test browsers", GroupKind::automation, 300 * MiB, 0, 6);
    browsers.pids = {11, 12, 13};
    browsers.starts = {9'000, 9'100, 9'200};  // the fix signals only these processes, not later ones with their ids
    Snapshot s = quiet();
    s.groups = {browsers, group("automation", "Later", GroupKind::automation, 900 * MiB, 0, 2)};
    const Assessment a = Rules::assess(s);
    EXPECT_EQ(ids(a), std::vector<std::string>{"automation"});  // only the first group of the kind
    EXPECT_EQ(a.findings[0],
              (Finding{"automation", "Close the test browsers",
                       "6 browser processes from Playwright, Puppeteer or a coding agent are running with nothing on "
                       "screen. If no tests are running right now, they're leftovers.",
                       "300 MB", "frees", Action::stopProcesses({11, 12, 13}, "test browsers", {9'000, 9'100, 9'200}),
                       "6 headless test browser processes use 300 MB of memory.", 314'572'800.0, "Test browsers"}));

    // 200 MiB gives nothing on a quiet machine, while 300 MiB did. Under strained memory the limit
    // falls to 150 MiB, and the limit itself still counts.
    browsers.memory = 200 * MiB;
    s.groups = {browsers};
    EXPECT_FALSE(findingWithId(Rules::assess(s), "automation"));
    Snapshot tight = strained();
    tight.groups = {browsers};
    EXPECT_TRUE(findingWithId(Rules::assess(tight), "automation"));
    tight.groups[0].memory = 150 * MiB;
    EXPECT_TRUE(findingWithId(Rules::assess(tight), "automation"));
    tight.groups[0].memory = 150 * MiB - 1;
    EXPECT_FALSE(findingWithId(Rules::assess(tight), "automation"));
}

TEST(MemoryFindings, CodingAgents) {
    Snapshot s = quiet();
    // An agent's priority is 0.8 of its memory, here 2.4 GiB for 3 GiB, so an app with the same
    // memory ranks above it. The finding has no action; its detail tells the user to close
    // sessions.
    s.groups = {agent("agent:claudecode", "Claude Code", 3 * GiB, 1, 0)};
    EXPECT_EQ(findingWithId(Rules::assess(s), "agent:claudecode"),
              (Finding{"agent:claudecode", "Claude Code is using a lot of memory",
                       "1 session is open. Closing a session stops its helpers too.", "3 GB", "uses", std::nullopt,
                       "1 Claude Code session is open and, with the 0 processes they started, use 3 GB of memory.",
                       3.0 * GiB * 0.8, "Claude Code"}));

    struct Wording {
        const char* name;
        AppGroup group;
        const char* title;
        const char* detail;
        const char* fact;
    };
    // A session count of 0 is read as 1. From two sessions on, the title asks to close some
    // instead of stating the use. The detail leaves helpers out when there are none, while the
    // fact still gives the 0.
    const std::vector<Wording> wordings{
        {"no sessions counts as one", agent("agent:codex", "Codex", 2 * GiB, 0, 4), "Codex is using a lot of memory",
         "1 session is open, with 4 processes they started like MCP and dev servers. Closing a session stops its "
         "helpers too.",
         "1 Codex session is open and, with the 4 processes they started, use 2 GB of memory."},
        {"several sessions, one helper", agent("agent:claudecode", "Claude Code", 2'684'354'560, 3, 1),
         "Close Claude Code sessions you're done with",
         "3 sessions are open, with 1 process they started like MCP and dev servers. Closing a session stops its "
         "helpers too.",
         "3 Claude Code sessions are open and, with the 1 processes they started, use 2.5 GB of memory."},
        {"two sessions are many", agent("agent:aider", "Aider", 2 * GiB, 2, 0), "Close Aider sessions you're done with",
         "2 sessions are open. Closing a session stops its helpers too.",
         "2 Aider sessions are open and, with the 0 processes they started, use 2 GB of memory."},
    };
    for (const auto& w : wordings) {
        s.groups = {w.group};
        const auto f = findingWithId(Rules::assess(s), w.group.key);
        ASSERT_TRUE(f) << w.name;
        EXPECT_EQ(f->title, w.title) << w.name;
        EXPECT_EQ(f->detail, w.detail) << w.name;
        EXPECT_EQ(f->fact, w.fact) << w.name;
    }

    struct Threshold {
        const char* name;
        Snapshot base;
        AppGroup group;
        bool expected;
    };
    // There are two ways to qualify on a quiet machine: 2 GiB with one session, or 1 GiB with
    // four. Strained memory drops the need for that many: 1.2 GiB with three is then enough. Just
    // under 1 GiB, even five sessions do not count.
    const std::vector<Threshold> thresholds{
        {"5 sessions at 1.2 GiB", quiet(), agent("agent:a", "A", static_cast<Bytes>(1.2 * GiB), 5, 0), true},
        {"3 sessions at 1.2 GiB", quiet(), agent("agent:a", "A", static_cast<Bytes>(1.2 * GiB), 3, 0), false},
        {"4 sessions at exactly 1 GiB", quiet(), agent("agent:a", "A", GiB, 4, 0), true},
        {"just under 2 GiB, one session", quiet(), agent("agent:a", "A", 2 * GiB - 1, 1, 0), false},
        {"3 sessions at 1.2 GiB while strained", strained(), agent("agent:a", "A", static_cast<Bytes>(1.2 * GiB), 3, 0),
         true},
        {"5 sessions just under 1 GiB", quiet(), agent("agent:a", "A", GiB - 1, 5, 0), false},
        {"2 GiB, one session", quiet(), agent("agent:a", "A", 2 * GiB, 1, 0), true},
    };
    for (const auto& t : thresholds) {
        Snapshot v = t.base;
        v.groups = {t.group};
        EXPECT_EQ(findingWithId(Rules::assess(v), t.group.key).has_value(), t.expected) << t.name;
    }
}

TEST(MemoryFindings, SortedByPriorityKeepingBuildingOrderForTies) {
    Snapshot s = quiet();
    // Ollama is listed first but comes out last among the three with 3 GiB: ties follow the order
    // in which the rules build findings, apps before models, not the order of the groups. Alpha
    // stays before Beta, so sorting by priority must keep equal entries in place.
    s.groups = {group("llm:ollama", "Ollama", GroupKind::llm, 3 * GiB), app("Alpha", 3 * GiB), app("Beta", 3 * GiB),
                app("Big", 5 * GiB)};
    EXPECT_EQ(ids(Rules::assess(s)),
              (std::vector<std::string>{"app:/Applications/Big.app", "app:/Applications/Alpha.app",
                                        "app:/Applications/Beta.app", "llm:ollama"}));
}
