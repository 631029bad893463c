/*
 * Pins the verdict sentence that the rules choose for a snapshot. Table cases start from a quiet
 * or strained fixture, run through assess and then headline, and compare the full sentence, so
 * both choice and wording are covered. The table shows the precedence: memory comes before heat,
 * heat before a full disk, a nearly full disk before a busy processor, and findings and restart
 * advice come later. The other tests call causeName, which turns a finding into the name used in
 * such sentences, and diagnose, which bundles headline, findings and restart.
 */
#include <gtest/gtest.h>

#include <functional>

#include "RulesFixture.h"

using namespace Corvane;
using namespace RulesFixture;

namespace {

std::string headlineOf(const Snapshot& s) { return Rules::headline(s, Rules::assess(s)); }

// Adds the process group and the devices together, because a simulator finding needs both. The
// memory stays at 800 MiB whatever n is; n sets the count in the sentence.
void bootSimulators(Snapshot& s, int n) {
    s.groups.push_back(group("simulators", "Simulators", GroupKind::simulators, 800 * MiB, 0, 9));
    for (int i = 0; i < n; ++i) s.simulators.push_back({"iPhone", "UDID" + std::to_string(i), "iOS 18"});
}

// The name Headless must not appear in a headline, which says Test browsers instead.
AppGroup testBrowsers(Bytes memory) { return group("automation", "Headless", GroupKind::automation, memory, 0, 4); }

}  // namespace

TEST(Headline, EveryCase) {
    struct Case {
        const char* name;
        std::function<Snapshot()> make;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"memory: the two first culprits in priority order",
         [] {
             Snapshot s = strained();
             // Docker could give back about 4 GiB: 6 held, less 1 used by the container and a
             // further 1. That puts it ahead of Safari at 3 GiB. The browsers at 400 MiB come
             // third and are not named.
             s.groups = {group("docker", "Docker", GroupKind::docker, 6 * GiB), app("Safari", 3 * GiB),
                         testBrowsers(400 * MiB)};
             s.docker = DockerStatus{true, 6 * GiB, std::vector<DockerContainer>{{"db", GiB}}, std::nullopt};
             return s;
         },
         "Running low on memory. Docker and Safari are the cause."},
        {"memory severe, no culprit",
         [] {
             Snapshot s = quiet();
             // Critical pressure alone makes memory severe. With no finding to take a name from,
             // the general sentence is used.
             s.pressure = MemoryPressure::critical;
             return s;
         },
         "Out of memory. Too many things are open at once."},
        {"memory: test browsers",
         [] {
             Snapshot s = strained();
             s.groups = {testBrowsers(400 * MiB)};
             return s;
         },
         "Running low on memory. Test browsers are the cause."},
        {"memory: three simulators",
         [] {
             Snapshot s = strained();
             bootSimulators(s, 3);
             return s;
         },
         "Running low on memory. 3 simulators are the cause."},
        {"memory: one simulator",
         [] {
             Snapshot s = strained();
             bootSimulators(s, 1);
             return s;
         },
         "Running low on memory. A simulator is the cause."},
        {"memory: only the first word of an app title is dropped",
         [] {
             Snapshot s = strained();
             s.groups = {app("Google Chrome", 6 * GiB)};
             return s;
         },
         "Running low on memory. Google Chrome is the cause."},
        {"memory: disk and processor findings are no culprits",
         [] {
             Snapshot s = strained();
             // The low disk and ffmpeg's 90 % of the CPU do not explain a memory shortage. Slack's
             // 2 GiB passes the lower limit for strained memory and is left as the one cause.
             s.diskFree = 10'000'000'000;
             s.groups = {group("exe:ffmpeg", "ffmpeg", GroupKind::process, 0, 0.9), app("Slack", 2 * GiB)};
             return s;
         },
         "Running low on memory. Slack is the cause."},
        {"memory: a coding agent is named by its cause",
         [] {
             Snapshot s = strained();
             // Two sessions give the title Close Claude Code sessions you're done with. Cutting
             // its first word would leave the wrong name, so the finding's cause is used.
             s.groups = {agent("agent:claudecode", "Claude Code", 3 * GiB, 2, 0)};
             return s;
         },
         "Running low on memory. Claude Code is the cause."},
        {"memory wins over heat",
         [] {
             Snapshot s = strained();
             s.thermal = Thermal::critical;
             return s;
         },
         "Running low on memory. Too many things are open at once."},
        {"heat wins over a full disk",
         [] {
             Snapshot s = quiet();
             s.thermal = Thermal::serious;
             s.diskFree = 1'000'000'000;
             return s;
         },
         "Your Mac is hot and has slowed itself down."},
        {"disk almost full",
         [] {
             Snapshot s = quiet();
             s.diskFree = 4'200'000'000;
             // The busy processor is there to lose: a nearly full disk is reported first.
             s.cpu.busy = 0.9;
             return s;
         },
         "Almost out of disk space. 4.2 GB left."},
        {"disk exactly 5 GB is only getting low",
         [] {
             Snapshot s = quiet();
             // The limit itself does not count as almost full; 4.2 GB does.
             s.diskFree = 5'000'000'000;
             return s;
         },
         "Disk space is getting low. 5 GB left."},
        {"processor queued, no groups",
         [] {
             Snapshot s = quiet();
             s.cpu.busy = 0.6;
             s.load.one = 12.5;
             return s;
         },
         "Your Mac has more work queued than it has cores."},
        {"processor queued, top group below 10 %",
         [] {
             Snapshot s = quiet();
             s.load.one = 12.5;
             s.groups = {app("A", GiB, 0.09)};
             return s;
         },
         "Your Mac has more work queued than it has cores."},
        {"processor queued at exactly 75 % busy",
         [] {
             Snapshot s = quiet();
             // Exactly 75 % still gives the sentence about queued work. The 90 % cases below get
             // the one that states the CPU share.
             s.cpu.busy = 0.75;
             s.load.one = 12.5;
             return s;
         },
         "Your Mac has more work queued than it has cores."},
        {"processor busy, top group at exactly 10 %",
         [] {
             Snapshot s = quiet();
             s.cpu.busy = 0.9;
             // 10 % is enough for a group to be named; the 5 % case after it falls back to
             // background work.
             s.groups = {app("A", GiB, 0.1)};
             return s;
         },
         "Your CPU is 90% busy. A is doing the most work."},
        {"processor busy, top group below 10 %",
         [] {
             Snapshot s = quiet();
             s.cpu.busy = 0.9;
             s.groups = {app("A", GiB, 0.05)};
             return s;
         },
         "Your CPU is 90% busy. Background work is keeping it busy."},
        {"processor busy, simulators on top",
         [] {
             Snapshot s = quiet();
             s.cpu.busy = 0.9;
             // No devices are booted here, so the plural does not come from a device count. The
             // simulators win over A by CPU share, although they come later in the list.
             s.groups = {app("A", GiB, 0.2), group("simulators", "Simulators", GroupKind::simulators, 0, 0.4)};
             return s;
         },
         "Your CPU is 90% busy. Simulators are doing the most work."},
        {"processor busy, a known activity on top",
         [] {
             Snapshot s = quiet();
             s.cpu.busy = 0.9;
             // The key sys:spotlight has a sentence of its own; sys:nothing below shares the
             // general one with macOS.
             s.groups = {group("sys:spotlight", "Spotlight", GroupKind::system, 0, 0.4)};
             return s;
         },
         "Your CPU is 90% busy. Spotlight is indexing your files."},
        {"processor busy, the system on top",
         [] {
             Snapshot s = quiet();
             s.cpu.busy = 0.9;
             s.groups = {group("macos", "macOS", GroupKind::system, 0, 0.4)};
             return s;
         },
         "Your CPU is 90% busy. macOS background work is doing the most."},
        {"processor busy, an unknown activity on top",
         [] {
             Snapshot s = quiet();
             s.cpu.busy = 0.9;
             s.groups = {group("sys:nothing", "Thing", GroupKind::system, 0, 0.4)};
             return s;
         },
         "Your CPU is 90% busy. macOS background work is doing the most."},
        {"processor busy, the first of two equal top groups",
         [] {
             Snapshot s = quiet();
             s.cpu.busy = 0.9;
             // On a tie the earlier group wins, so the order of the list matters.
             s.groups = {app("Xcode", GiB, 0.3), app("Zoom", GiB, 0.3)};
             return s;
         },
         "Your CPU is 90% busy. Xcode is doing the most work."},
        {"disk getting low",
         [] {
             Snapshot s = quiet();
             s.diskFree = 12'400'000'000;
             return s;
         },
         "Disk space is getting low. 12 GB left."},
        {"first finding frees memory",
         [] {
             Snapshot s = quiet();
             // A smaller machine lowers the bar: 15 % of 8 GiB is 1.2 GiB, which 2.1 GiB passes.
             // On 16 GiB the bar would be 2.4 GiB and Safari would give no memory finding.
             s.memory.total = 8 * GiB;
             s.memory.free = 4 * GiB;
             s.groups = {app("Safari", static_cast<Bytes>(2.1 * GiB))};
             return s;
         },
         "Safari is holding 2.1 GB of memory."},
        {"first finding is one simulator",
         [] {
             Snapshot s = quiet();
             bootSimulators(s, 1);
             return s;
         },
         "A simulator is holding 800 MB of memory."},
        {"first finding is two simulators",
         [] {
             Snapshot s = quiet();
             bootSimulators(s, 2);
             return s;
         },
         "2 simulators are holding 800 MB of memory."},
        {"first finding is the test browsers",
         [] {
             Snapshot s = quiet();
             s.groups = {testBrowsers(300 * MiB)};
             return s;
         },
         "Test browsers are holding 300 MB of memory."},
        {"first finding is Docker, whatever its label",
         [] {
             Snapshot s = quiet();
             // With no container list the finding is labelled uses, not frees, yet Docker still
             // gets its own sentence. 9 GiB is above the 8 GiB needed in that situation.
             s.docker = DockerStatus{true, 9 * GiB, std::nullopt, std::nullopt};
             return s;
         },
         "Docker is holding more memory than it needs."},
        {"first finding is a coding agent",
         [] {
             Snapshot s = quiet();
             s.groups = {agent("agent:claudecode", "Claude Code", 3 * GiB, 1, 0)};
             return s;
         },
         "Claude Code is using a lot of memory when you can."},
        {"first finding is a processor finding",
         [] {
             Snapshot s = quiet();
             // 1 GiB is too little for a memory finding, so the 40 % of the CPU raises the one
             // that is quoted.
             s.groups = {app("Xcode", GiB, 0.4)};
             return s;
         },
         "Quit Xcode when you can."},
        {"nothing but restart advice",
         [] {
             Snapshot s = quiet();
             s.uptime = 8 * 86'400;
             // Long uptime and much swap together give restart advice without any other finding.
             s.swap.used = static_cast<Bytes>(6.2 * GiB);
             return s;
         },
         "A restart would clear 6.2 GB of swap."},
        {"nothing at all", quiet, "Your Mac is fine. Nothing needs doing."},
    };
    for (const auto& c : cases) EXPECT_EQ(headlineOf(c.make()), c.expected) << c.name;
}

TEST(Headline, CauseName) {
    Snapshot s = quiet();
    // Captures s by reference, so simulators added further down are seen by later calls. Fields
    // that do not matter for the name stay empty.
    auto named = [&](std::string id, std::string title, std::optional<std::string> cause = std::nullopt) {
        Finding f{std::move(id), std::move(title), "", "", "", std::nullopt, "", 0, std::move(cause)};
        return Rules::causeName(f, s);
    };
    // An explicit cause wins; cutting the first word of the title would give "the Ollama model".
    EXPECT_EQ(named("llm:ollama", "Unload the Ollama model", "Ollama"), "Ollama");
    EXPECT_EQ(named("docker", "Restart Docker Desktop"), "Docker");
    EXPECT_EQ(named("simulators", "Shut down 0 simulators"), "0 simulators");
    s.simulators = {{"a", "1", "r"}};
    EXPECT_EQ(named("simulators", "Shut down 1 simulator"), "A simulator");
    s.simulators.push_back({"b", "2", "r"});
    EXPECT_EQ(named("simulators", "Shut down 2 simulators"), "2 simulators");

    struct Title {
        const char* title;
        const char* name;
    };
    // Leading spaces are skipped, then the first word and one single space go. A second space
    // therefore stays in front of Mail, and a title with nothing after its first word is kept as
    // that word.
    for (const auto& t : std::vector<Title>{{"Quit Google Chrome", "Google Chrome"},
                                            {"Stop node", "node"},
                                            {"Spotlight", "Spotlight"},
                                            {"", ""},
                                            {"   ", ""},
                                            {"  Quit Mail", "Mail"},
                                            {"Quit ", "Quit"},
                                            {"Quit  Mail", " Mail"}})
        EXPECT_EQ(named("app:x", t.title), t.name) << '"' << t.title << '"';
}

TEST(Diagnose, TopThreeWithRestart) {
    Snapshot s = quiet();
    s.uptime = 10 * 86'400;
    s.swap.used = 5 * GiB;
    // All five are above 15 % of memory, 2.4 GiB on 16 GiB, so each raises a finding and the cut
    // to three can be seen.
    s.groups = {app("A", 7 * GiB), app("B", 6 * GiB), app("C", 5 * GiB), app("D", 4 * GiB), app("E", 3 * GiB)};
    const Assessment a = Rules::assess(s);
    // Has to stop the test if findings are missing, as begin() + 3 below needs at least three.
    ASSERT_EQ(a.findings.size(), 5u);
    const Diagnosis d = Rules::diagnose(s);
    // Findings and restart advice alone do not raise the health level: it stays calm with five
    // findings.
    EXPECT_EQ(d.health, Health::calm);
    EXPECT_EQ(d.headline, "A is holding 7 GB of memory.");
    EXPECT_EQ(d.recommendations, std::vector<Finding>(a.findings.begin(), a.findings.begin() + 3));
    EXPECT_EQ(d.restart, a.restart);
    ASSERT_TRUE(d.restart);
    EXPECT_EQ(d.source, Diagnosis::Source::rules);

    s.groups.resize(1);
    EXPECT_EQ(Rules::diagnose(s).recommendations.size(), 1u);
}
