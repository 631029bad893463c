/*
 * Pins the exact wording of the texts that AIPrompt builds from a snapshot, a diagnosis and the
 * machine's details. Most tests start from one hand-made snapshot, whose description is kept once
 * as a block of expected lines and reused inside the longer texts, so a change to the snapshot or
 * to that wording has to be made in both places. The last test runs the demo data through the real
 * rules and checks the whole report.
 */
#include <gtest/gtest.h>

#include "Corvane/AIPrompt.h"
#include "Corvane/Rules.h"
#include "Quendle/core/Demo.h"
#include "tests/support/Bytes.h"
#include "tests/support/Snapshots.h"

using namespace Corvane;

namespace {

using TestSupport::GiB;
using TestSupport::MiB;

const MachineInfo kMachine{"Apple M2", "Mac14,2", 16 * GiB, "macOS 15.3"};

// The figures are chosen to give the lines of kVitals. Memory sizes are multiples of GiB and disk
// sizes are powers of ten, and both print as "GB". The 5 seconds on top of two days must vanish in
// "2 days". Tests change their own copy.
Snapshot small() {
    Snapshot s = TestSupport::SnapshotBuilder()
                     .memory(16 * GiB, 180 * MiB)
                     .inUse(8 * GiB, 3 * GiB, 2 * GiB, static_cast<Bytes>(3.2 * GiB))
                     .swapUsed(static_cast<Bytes>(4.5 * GiB))
                     .pressure(MemoryPressure::warning)
                     .cpu(0.38, 0.26, 0.12)
                     .load(4.2, 3.0, 2.0)
                     .cores(8)
                     .uptime(2 * 86'400 + 5)
                     .disk(120'000'000'000, 494'000'000'000)
                     .build();
    // Set after the build; it supplies the "2.1 GB file cache" in the text.
    s.memory.fileBacked = static_cast<Bytes>(2.1 * GiB);
    return s;
}

// The block that the vitals must match to the letter, line ends included. Optional lines come
// after "Heat", so tests append them to this text.
const char* kVitals =
    "Mac: Apple M2 (Mac14,2), 16 GB of memory, macOS 15.3, on for 2 days\n"
    "Memory: 16 GB of 16 GB used, 180 MB free, pressure high, 3.2 GB compressed, 2.1 GB file cache\n"
    "Swap: 4.5 GB used\n"
    "CPU: 38% busy (12% is macOS itself), load 4.2 on 8 cores\n"
    "Disk: 120 GB free of 494 GB\n"
    "Heat: normal\n";

// The key is made from the name, so groups that share a snapshot need different names.
AppGroup group(const std::string& name, GroupKind kind, Bytes memory, double cpu, Int processes) {
    return TestSupport::group("k:" + name, name, kind, memory, cpu, processes);
}

// Takes the label before the impact, but Finding stores the impact first. Both are strings, so
// swapping them would compile and print "(900 MB frees)" instead of "(frees 900 MB)".
Finding finding(const std::string& title, const std::string& label, const std::string& impact,
                const std::string& fact) {
    return Finding{"id", title, "Detail.", impact, label, std::nullopt, fact, 1};
}

}  // namespace

TEST(Reports, Words) {
    EXPECT_EQ(AIPrompt::pressure(MemoryPressure::normal), "normal");
    EXPECT_EQ(AIPrompt::pressure(MemoryPressure::warning), "high");
    EXPECT_EQ(AIPrompt::pressure(MemoryPressure::critical), "critical");
    EXPECT_EQ(AIPrompt::thermal(Thermal::nominal), "normal");
    EXPECT_EQ(AIPrompt::thermal(Thermal::fair), "warm");
    EXPECT_EQ(AIPrompt::thermal(Thermal::serious), "hot, slowing itself down");
    EXPECT_EQ(AIPrompt::thermal(Thermal::critical), "very hot, slowing itself down");
}

// The lines for simulators and Docker appear only when there is something to say, and the snapshot
// is changed step by step to show each form.
TEST(Reports, Vitals) {
    Snapshot s = small();
    EXPECT_EQ(AIPrompt::vitals(s, kMachine), kVitals);

    s.simulators = {{"iPhone 16", "A", "iOS 18"}, {"iPad", "B", "iOS 18"}};
    // No container list means that the containers could not be read, which the text says openly.
    s.docker = DockerStatus{true, static_cast<Bytes>(1.5 * GiB), std::nullopt, std::nullopt};
    EXPECT_EQ(AIPrompt::vitals(s, kMachine),
              std::string(kVitals) + "iOS Simulators booted: 2\nDocker Desktop: holds 1.5 GB, containers unreadable\n");

    s.simulators.clear();
    s.docker->containers = std::vector<DockerContainer>{{"db", 512 * MiB}};
    EXPECT_EQ(AIPrompt::vitals(s, kMachine),
              std::string(kVitals) + "Docker Desktop: holds 1.5 GB, 1 containers using 512 MB\n");

    // The size and the containers are still set, but a Docker that is not running drops the whole
    // line.
    s.docker->running = false;
    EXPECT_EQ(AIPrompt::vitals(s, kMachine), kVitals);
}

TEST(Reports, Describe) {
    // The 9 processes never show in the text: an agent is described by its sessions and helpers
    // instead.
    auto agent = [](Int sessions, Int helpers, double cpu) {
        AppGroup g = group("Codex", GroupKind::agent, static_cast<Bytes>(1.2 * GiB), cpu, 9);
        g.sessions = sessions;
        g.helpers = helpers;
        return g;
    };
    struct Case {
        AppGroup group;
        const char* text;
    };
    // CPU is shown from a share of 0.05 on, tested before rounding: 0.049 would round to 5% and is
    // still left out. A single process goes unmentioned for an app but is counted for headless
    // browsers, and the local model gives no count even with 3. An agent with 0 sessions is
    // described as having 1.
    const std::vector<Case> cases{
        {group("Safari", GroupKind::app, static_cast<Bytes>(3.1 * GiB), 0.06, 14),
         "Safari: 3.1 GB in 14 processes, 6% CPU"},
        {group("Mail", GroupKind::app, 480 * MiB, 0.049, 1), "Mail: 480 MB"},
        {group("node", GroupKind::process, 480 * MiB, 0.05, 2), "node: 480 MB in 2 processes, 5% CPU"},
        {group("Ollama", GroupKind::llm, 5 * GiB, 0, 3), "Ollama: 5 GB (a local AI model)"},
        {group("Test browsers", GroupKind::automation, 300 * MiB, 0, 1),
         "Test browsers: 300 MB in 1 headless browser process"},
        {group("Test browsers", GroupKind::automation, 300 * MiB, 0, 4),
         "Test browsers: 300 MB in 4 headless browser processes"},
        {agent(0, 0, 0), "Codex: 1.2 GB across 1 session"},
        {agent(1, 1, 0), "Codex: 1.2 GB across 1 session and 1 process they started (MCP servers, dev servers)"},
        {agent(2, 3, 0.18),
         "Codex: 1.2 GB across 2 sessions and 3 processes they started (MCP servers, dev servers), 18% CPU"},
    };
    for (const auto& c : cases) EXPECT_EQ(AIPrompt::describe(c.group), c.text);
}

TEST(Reports, SectionsAndTheirLimits) {
    Snapshot s = small();
    Diagnosis d{Health::busy, "Running low on memory.", {}, std::nullopt, Diagnosis::Source::rules};

    // No group with memory and none at 10 % CPU: the vitals alone.
    s.groups = {group("Idle", GroupKind::app, 0, 0.09, 1)};
    EXPECT_EQ(AIPrompt::report(s, d, kMachine), std::string("Summary: Running low on memory.\n\n") + kVitals);

    // Nine groups with memory: eight listed. Equal CPU shares keep memory order; at most three.
    s.groups.clear();
    // Group Gi has i times 100 MiB, largest first. G1 is ninth by memory and drops out. G2, G5, G3
    // and G8 reach 10% CPU, but only three fit, so G8 goes. G5 stands before G3 at the same 20%
    // because it has more memory.
    for (int i = 9; i >= 1; --i)
        s.groups.push_back(group("G" + std::to_string(i), GroupKind::app, static_cast<Bytes>(i) * 100 * MiB,
                                 i == 5 || i == 3 ? 0.2 : (i == 8 ? 0.1 : (i == 2 ? 0.3 : 0)), 1));
    d.recommendations = {finding("Quit G9", "frees", "900 MB", "G9 uses 900 MB of memory.")};
    // The impact and the label are filled in to show that the restart line does not print them,
    // unlike the line of a recommendation.
    d.restart = Finding{"restart",
                        "Restart your Mac",
                        "",
                        "4.5 GB",
                        "swap",
                        std::nullopt,
                        "The Mac has been on for 8 days and has 4.5 GB in swap.",
                        0};
    EXPECT_EQ(AIPrompt::report(s, d, kMachine),
              std::string("Summary: Running low on memory.\n\n") + kVitals +
                  "\nUsing the most memory:\n"
                  "- G9: 900 MB\n- G8: 800 MB, 10% CPU\n- G7: 700 MB\n- G6: 600 MB\n- G5: 500 MB, 20% CPU\n"
                  "- G4: 400 MB\n- G3: 300 MB, 20% CPU\n- G2: 200 MB, 30% CPU\n"
                  "\nUsing the most CPU:\n- G2: 30%\n- G5: 20%\n- G3: 20%\n"
                  "\nQuendle suggests:\n- Quit G9 (frees 900 MB). G9 uses 900 MB of memory.\n"
                  "- Restart your Mac. The Mac has been on for 8 days and has 4.5 GB in swap.\n");

    // No recommendations: the restart line follows the previous section directly.
    s.groups = {group("G", GroupKind::app, 100 * MiB, 0, 1)};
    d.recommendations.clear();
    EXPECT_EQ(AIPrompt::report(s, d, kMachine),
              std::string("Summary: Running low on memory.\n\n") + kVitals +
                  "\nUsing the most memory:\n- G: 100 MB\n"
                  "- Restart your Mac. The Mac has been on for 8 days and has 4.5 GB in swap.\n");

    // Exactly 10 % of the CPU is listed.
    s.groups = {group("G", GroupKind::app, 0, 0.1, 1)};
    // With the restart gone as well, nothing may follow the CPU section.
    d.restart.reset();
    EXPECT_EQ(AIPrompt::report(s, d, kMachine),
              std::string("Summary: Running low on memory.\n\n") + kVitals + "\nUsing the most CPU:\n- G: 10%\n");
}

TEST(Reports, FullAndFinding) {
    Snapshot s = small();
    const Diagnosis d{
        Health::calm, "Your Mac is fine. Nothing needs doing.", {}, std::nullopt, Diagnosis::Source::rules};
    // The expected tail comes from report itself, so this check covers only the opening and the
    // way the two are joined.
    EXPECT_EQ(
        AIPrompt::full(s, d, kMachine),
        "My Mac is slow. Here is what Quendle, a Mac app that measures this, found just now. Tell me what's going "
        "on and what I should do, most useful first. Keep it practical.\n\n" +
            AIPrompt::report(s, d, kMachine));

    // The question about one finding uses its title, fact and detail. The impact and the label do
    // not appear, and only the vitals follow as context, not the lists of groups.
    const Finding f{"app:/Applications/Safari.app",
                    "Quit Safari",
                    "Quitting asks it to close normally, so it can save first.",
                    "3.1 GB",
                    "frees",
                    std::nullopt,
                    "Safari uses 3.1 GB of memory.",
                    1};
    EXPECT_EQ(
        AIPrompt::finding(f, s, kMachine),
        std::string("Quendle, a Mac app that measures why a Mac is slow, says: Quit Safari. Safari uses 3.1 GB of "
                    "memory.\nIts advice: Quitting asks it to close normally, so it can save first.\n\n"
                    "Why does this happen, is the advice right for me, and is there a lasting fix so it doesn't "
                    "come back?\n\nFor context:\n") +
            kVitals);
}

// The one test here whose diagnosis comes from Rules::diagnose, so a change to the demo data, the
// rules or the wording can each break it. It also shows the limits on fuller data: zoom.us has 12%
// CPU but is fourth and so missing from the CPU list, and Slack's line has no CPU figure.
TEST(Reports, DemoReport) {
    const Snapshot& s = Quendle::Demo::snapshot();
    EXPECT_EQ(AIPrompt::report(s, Rules::diagnose(s), Quendle::Demo::machine()),
              "Summary: Out of memory. Google Chrome and Slack are the cause.\n"
              "\n"
              "Mac: Apple M3 (Mac15,3), 16 GB of memory, macOS 26.2, on for 12 days\n"
              "Memory: 16 GB of 16 GB used, 310 MB free, pressure high, 3.2 GB compressed, 3 GB file cache\n"
              "Swap: 4.3 GB used\n"
              "CPU: 86% busy (45% is macOS itself), load 11 on 8 cores\n"
              "Disk: 38 GB free of 494 GB\n"
              "Heat: warm\n"
              "\n"
              "Using the most memory:\n"
              "- Google Chrome: 6.3 GB in 48 processes, 18% CPU\n"
              "- macOS: 2.4 GB in 410 processes, 6% CPU\n"
              "- Slack: 1.9 GB in 7 processes\n"
              "- zoom.us: 1.2 GB in 5 processes, 12% CPU\n"
              "- Photos analysis: 900 MB in 3 processes, 34% CPU\n"
              "- Spotify: 640 MB in 6 processes\n"
              "- Mail: 480 MB in 2 processes\n"
              "- Spotlight: 380 MB in 6 processes, 21% CPU\n"
              "\n"
              "Using the most CPU:\n"
              "- Photos analysis: 34%\n"
              "- Spotlight: 21%\n"
              "- Google Chrome: 18%\n"
              "\n"
              "Quendle suggests:\n"
              "- Quit Google Chrome (frees 6.3 GB). Google Chrome uses 6.3 GB of memory and 18% of the CPU.\n"
              "- Quit Slack (frees 1.9 GB). Slack uses 1.9 GB of memory.\n"
              "- Photos is analyzing your library (CPU 34%). Photos analysis uses 34% of the CPU.\n"
              "- Restart your Mac. The Mac has been on for 12 days and has 4.3 GB in swap.\n");
}
