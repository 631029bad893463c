/*
 * Checks the JSON and the sentences an agent gets back about memory, CPU, disk, history and
 * suggested fixes. Most tests build a Snapshot, a Diagnosis or a History by hand, pass it to a
 * function of AgentData and compare the exact result, so a changed word or rounding rule shows up
 * here. The history tests that go through a file first point the data folder at a temporary home,
 * write the file where HistoryFile expects it, then ask through AgentData or the MCP server.
 * Helpers at the top supply machines and findings with round figures, and a guard that pins the
 * time zone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <cstdlib>
#include <ctime>

#include "Corvane/Json.h"
#include "Corvane/MachineInfo.h"
#include "Corvane/Rules.h"
#include "Corvane/platform/Platform.h"
#include "Quendle/core/agent/AgentData.h"
#include "Quendle/core/agent/MCPServer.h"
#include "Quendle/core/Demo.h"
#include "Quendle/core/HistoryFile.h"
#include "Support.h"
#include "tests/support/Bytes.h"
#include "tests/support/Snapshots.h"

using namespace Corvane;
namespace Data = Quendle::AgentData;
using nlohmann::json;

namespace {

using TestSupport::GiB;
using TestSupport::MiB;

// CPU is a fraction of one, not a percentage: 0.20 here comes out as 20 in the rows.
AppGroup group(const std::string& name, GroupKind kind, Bytes memory, double cpu, Int processes = 1) {
    return AppGroup(name, name, kind, std::nullopt, memory, cpu, processes);
}

// A 16 GiB machine under pressure with `apps` quittable apps of 2 GiB each.
Snapshot strained(int apps) {
    // The headroom tests expect these figures to come out as about 4 GB available of 16 GB.
    // Changing one of them, or the two set after build(), can shift the expected sentences in
    // those tests.
    TestSupport::SnapshotBuilder b;
    b.memory(16 * GiB, 1 * GiB)
        .inUse(10 * GiB, 2 * GiB, 2 * GiB)
        .pressure(MemoryPressure::warning)
        .cores(8)
        .uptime(3600)
        .disk(100'000'000'000, 500'000'000'000);
    // Numbered from 1, because the expected sentences name App1, App2 and App3.
    for (int i = 0; i < apps; ++i) b.group(TestSupport::app("App" + std::to_string(i + 1), 2 * GiB, 0.01, 3, 4242));
    Snapshot s = b.build();
    s.memory.speculative = GiB / 2;
    s.memory.purgeable = GiB / 2;
    return s;
}

// The impact is the same for each finding, so expected strings can be written out by hand: label
// first, then amount, as in "frees 3.2 GB".
Finding finding(const std::string& id, const std::string& title, std::optional<Action> action) {
    Finding f;
    f.id = id;
    f.title = title;
    f.detail = "Detail of " + title + ".";
    f.impact = "3.2 GB";
    f.impactLabel = "frees";
    f.action = std::move(action);
    return f;
}

// Runs the test with TZ=UTC so that bucket times are predictable.
struct UTC {
    std::string old;
    // Tells an unset TZ from one set to an empty string, which the destructor has to restore
    // differently.
    bool had = false;
    UTC() {
        // The value is copied before setenv runs, since the pointer from getenv may not survive a
        // change to the environment. The comma keeps both assignments under the one if.
        if (const char* tz = std::getenv("TZ")) old = tz, had = true;
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the new TZ; changing the variable alone need not affect
        // later local time conversions.
        tzset();
    }
    ~UTC() {
        had ? setenv("TZ", old.c_str(), 1) : unsetenv("TZ");
        tzset();
    }
};

}  // namespace

TEST(AgentTop, RowsSortingAndLimits) {
    Snapshot s;
    AppGroup claude = group("Claude Code", GroupKind::agent, 3 * GiB, 0.20);
    claude.key = "agent:claudecode";
    claude.helpers = 4;
    // "zero" has the highest CPU of all, so its absence from the CPU list below shows that having
    // no memory excludes a group whatever its CPU.
    s.groups = {group("Chrome", GroupKind::app, 6 * GiB, 0.10, 40), claude,
                group("Slack", GroupKind::app, 2 * GiB, 0.10), group("zero", GroupKind::process, 0, 0.90)};

    // The second argument picks the order, false for memory and true for CPU; the third is the
    // largest number of rows.
    json byMemory = Data::top(s, false, 10);
    ASSERT_EQ(byMemory.size(), 3u) << "a group of 0 bytes is never listed";
    EXPECT_EQ(byMemory[0], (json{{"name", "Chrome"}, {"memory_gb", 6}, {"cpu_percent", 10}, {"processes", 40}}));
    EXPECT_EQ(byMemory[1], (json{{"name", "Claude Code"},
                                 {"memory_gb", 3},
                                 {"cpu_percent", 20},
                                 {"processes", 1},
                                 {"sessions", 1},
                                 {"helper_processes", 4}}));
    // Slack is an app; the session and helper counts appeared above on the row of an agent group.
    EXPECT_FALSE(byMemory[2].contains("sessions"));

    // Claude Code leads with 20%. Chrome and Slack tie at 10%, so Chrome comes first with 6 GiB
    // against 2 GiB.
    json byCPU = Data::top(s, true, 10);
    std::vector<std::string> names;
    for (auto& row : byCPU) names.push_back(row["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"Claude Code", "Chrome", "Slack"})) << "equal CPU keeps memory order";
    EXPECT_EQ(Data::top(s, true, 1).size(), 1u);
    EXPECT_EQ(Data::top(s, false, 0).size(), 0u);

    // Enough groups of equal CPU that only a stable sort keeps them in memory order.
    Snapshot many;
    std::vector<std::string> busy, idle;
    // Every third group is busy: g0, g3 and so on to g27 make ten at 0.2, the other twenty stay at
    // 0.1. Memory falls from 60 GiB to 31 GiB, so the order of creation is also the memory order.
    // A short list would prove less, as common sort implementations handle few elements with an
    // insertion sort that keeps ties in place anyway.
    for (int i = 0; i < 30; ++i) {
        const std::string name = "g" + std::to_string(i);
        const double cpu = i % 3 == 0 ? 0.2 : 0.1;
        many.groups.push_back(group(name, GroupKind::app, static_cast<Bytes>(60 - i) * GiB, cpu));
        (cpu > 0.15 ? busy : idle).push_back(name);
    }
    // The expected order is all busy groups, then all idle ones, each part still by falling
    // memory: g0, g3, … g27, g1, g2, g4 and so on.
    busy.insert(busy.end(), idle.begin(), idle.end());
    names.clear();
    for (auto& row : Data::top(many, true, 30)) names.push_back(row["name"]);
    EXPECT_EQ(names, busy);
}

TEST(AgentTop, Figures) {
    // Percentages are cut, not rounded: 0.237 gives 23 and 0.999 gives 99, so 100 appears only for
    // a full load.
    const std::pair<double, Int> percents[] = {{0.237, 23}, {0.999, 99}, {0, 0}, {1, 100}};
    for (auto [fraction, percent] : percents) {
        Snapshot s;
        // 1536 MiB is 1.5 GiB, which shows that the memory figure keeps a decimal when it needs
        // one.
        s.groups = {group("g", GroupKind::app, 1536 * MiB, fraction)};
        json row = Data::top(s, false, 10)[0];
        EXPECT_EQ(row["cpu_percent"], percent) << fraction;
        // Compared as text, so that stray digits from floating point would be noticed.
        EXPECT_EQ(Corvane::Json::compact(row["memory_gb"]), "1.5");
    }
    Snapshot s;
    AppGroup agent = group("Codex", GroupKind::agent, GiB, 0);
    agent.sessions = 3;
    s.groups = {agent};
    EXPECT_EQ(Data::top(s, false, 10)[0]["sessions"], 3);
}

TEST(AgentFix, FiveKeys) {
    Finding withAction = finding("docker", "Quit Docker Desktop", Action::quitDocker());
    // The whole object is compared, so an added or missing key fails too. The impact joins the
    // finding's label and amount.
    EXPECT_EQ(Data::fix(withAction), (json{{"id", "docker"},
                                           {"title", "Quit Docker Desktop"},
                                           {"detail", "Detail of Quit Docker Desktop."},
                                           {"impact", "frees 3.2 GB"},
                                           {"can_request", true}}));
    // Without an action the key stays in the object with the value false; it is not left out.
    EXPECT_EQ(Data::fix(finding("cpu:sys:photos", "Photos", std::nullopt))["can_request"], false);
}

TEST(AgentJson, PrettyWithSortedKeysAndEscapedSlashes) {
    // The keys go in as b, a, c and must come out sorted. "\/" is a valid JSON escape that parsers
    // read back as a plain slash.
    EXPECT_EQ(Data::json(json{{"b", "a/b"}, {"a", Corvane::Json::decimal(2.4)}, {"c", json::array({16})}}),
              "{\n  \"a\" : 2.4,\n  \"b\" : \"a\\/b\",\n  \"c\" : [\n    16\n  ]\n}");
    // JSON has no way to write NaN; the answer is then an empty object, still valid JSON.
    EXPECT_EQ(Data::json(json{{"x", std::nan("")}}), "{}");
}

TEST(AgentWhy, HeadlineRecommendationsAndRestart) {
    Diagnosis d;
    d.headline = "Your Mac is fine.";
    // With no recommendations and no restart, the answer is the headline alone, without a newline
    // after it.
    EXPECT_EQ(Data::why(Snapshot{}, d), "Your Mac is fine.");

    d.headline = "Out of memory. Docker Desktop is the cause.";
    d.recommendations = {finding("docker", "Quit Docker Desktop", Action::quitDocker()),
                         finding("llm:ollama", "Unload the Ollama model", std::nullopt)};
    Finding restart = finding("restart", "Restart your Mac", std::nullopt);
    // The restart has an impact as well, but its "Also:" line must show neither label nor amount,
    // unlike the numbered lines.
    restart.impactLabel = "swap";
    d.restart = restart;
    EXPECT_EQ(Data::why(Snapshot{}, d),
              "Out of memory. Docker Desktop is the cause.\n"
              "1. Quit Docker Desktop (frees 3.2 GB). Detail of Quit Docker Desktop.\n"
              "2. Unload the Ollama model (frees 3.2 GB). Detail of Unload the Ollama model.\n"
              "Also: Restart your Mac. Detail of Restart your Mac.");
}

TEST(AgentHeadroom, WithoutAnAmount) {
    Snapshot calm = strained(0);
    calm.pressure = MemoryPressure::normal;
    // Makes sure that the missing sentence about fixes below comes from there being nothing to
    // fix.
    ASSERT_TRUE(Rules::assess(calm).findings.empty());
    EXPECT_EQ(Data::headroomText(calm, {}, std::nullopt),
              "About 4 GB of memory is available without swapping, of 16 GB. Pressure is normal.");

    // Two apps of 2 GiB each account for the 4 GB the fixes would free.
    Snapshot s = strained(2);
    EXPECT_EQ(Data::headroomText(s, {}, std::nullopt),
              "About 4 GB of memory is available without swapping, of 16 GB. Pressure is high. Quendle's fixes "
              "would free about 4 GB more.");

    // The available amount is capped at the machine's total, so 20 GiB free still reads as 16 GB.
    s.memory.free = 20 * GiB;  // more than there is
    s.pressure = MemoryPressure::critical;
    // The 86 characters end with the first letter of the sentence about fixes; how much those
    // would free is not checked here.
    EXPECT_EQ(Data::headroomText(s, {}, std::nullopt).substr(0, 86),
              "About 16 GB of memory is available without swapping, of 16 GB. Pressure is critical. Q");
}

TEST(AgentHeadroom, WhetherAnAmountFits) {
    Snapshot s = strained(5);
    // Five findings must exist, or the 12 GB case below would fail to fit for lack of fixes and
    // not because of the limit of three.
    ASSERT_GE(Rules::assess(s).findings.size(), 5u);
    const std::string first = "About 4 GB of memory is available without swapping, of 16 GB. Pressure is high. ";
    // About 4 GB is available and three fixes of 2 GB count, so 10 GB is the largest amount that
    // can fit. All five apps together would reach 14 GB, yet 12 GB is refused. The two huge
    // amounts are capped at what 64 bits of bytes can hold: 2^64 bytes is 2^34 GB, the 17179869184
    // in the answer. Negative zero must print as plain zero.
    const std::pair<std::optional<double>, std::string> cases[] = {
        {4.0, "4 GB fits now."},
        {0.0, "0 MB fits now."},
        {-0.0, "0 MB fits now."},
        {10.0, "10 GB doesn't fit now. It would after: Quit App1 (2 GB), Quit App2 (2 GB), Quit App3 (2 GB)."},
        {12.0, "12 GB doesn't fit, even after Quendle's fixes. Expect heavy swapping."},  // only three fixes count
        {1e300, "17179869184 GB doesn't fit, even after Quendle's fixes. Expect heavy swapping."},
        {INFINITY, "17179869184 GB doesn't fit, even after Quendle's fixes. Expect heavy swapping."},
    };
    for (const auto& [need, ending] : cases) EXPECT_EQ(Data::headroomText(s, {}, need), first + ending) << *need;
    // Negative and not-a-number amounts are answered as no amount.
    const std::string none = Data::headroomText(s, {}, std::nullopt);
    // -8 is treated as if no amount was given, while -0.0 above counts as zero: what matters is
    // being less than zero, not carrying a minus sign.
    EXPECT_EQ(Data::headroomText(s, {}, -8.0), none);
    EXPECT_EQ(Data::headroomText(s, {}, std::nan("")), none);
}

TEST(AgentHistory, BucketsOverTheSpan) {
    // Has to stay alive for the whole test, because the rows print local times.
    UTC utc;
    // Seconds counted from the start of 2001, not 1970; read as Unix time the same number would
    // fall in 1995.
    const Timestamp now = 800'000'000;  // 2026-05-09 06:13:20 UTC
    auto point = [&](double minutesAgo, double memory, double cpu, double swap) {
        return HistoryPoint{now - minutesAgo * 60, memory, cpu, swap, 0, 0, std::nullopt};
    };
    EXPECT_EQ(Data::historyText(History{}, 6, now), "No history yet. Quendle records it while it runs.");
    // A point 400 minutes old lies outside the 360 minutes asked for, and gets the same answer as
    // an empty history.
    EXPECT_EQ(Data::historyText(History({point(400, 0.5, 0.5, 0)}), 6, now),
              "No history yet. Quendle records it while it runs.");
    // 30 minutes before 06:13 is 05:43. With a single point the average and the maximum are equal,
    // and 62.5% prints as 62%.
    EXPECT_EQ(Data::historyText(History({point(30, 0.625, 0.2, 1.2 * GiB)}), 6, now),
              "time, memory used avg/max, cpu busy avg/max, swap max\n05:43, 62%/62%, 20%/20%, 1.2 GB");

    // One point a minute for 24 hours: 1 hour gives 5-minute buckets, 6 hours 15-minute ones, 24 hours hourly.
    std::vector<HistoryPoint> day;
    // Oldest first, 1441 points with both ends included. Memory is 0.6 on odd minutes and 0.5 on
    // even ones, and swap is used at just one point, two minutes ago.
    for (int m = 1440; m >= 0; --m) day.push_back(point(m, 0.5 + (m % 2) * 0.1, 0.3, m == 2 ? 3 * GiB : 0));
    const History history(day);
    // The extra bucket comes from the point at `now`: one hour holds 61 points, which make twelve
    // buckets of five and one of a single point. A quarter of an hour holds 16 points and so gives
    // four buckets.
    const std::pair<double, std::size_t> spans[] = {{1, 13}, {6, 25}, {24, 25}, {0.25, 4}};
    for (auto [hours, buckets] : spans) {
        std::string text = Data::historyText(history, hours, now);
        // The heading ends in a newline and the last row does not, so the number of newlines
        // equals the number of rows.
        EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), buckets) << hours;
    }
    std::string hour = Data::historyText(history, 1, now);
    // Buckets start at the beginning of the span, not on round clock times. The first holds
    // minutes 60 to 56, three at 0.5 and two at 0.6, which average 54%; the next has three at 0.6
    // and averages 56%.
    EXPECT_NE(hour.find("max\n05:13, 54%/60%, 30%/30%, 0 MB\n05:18, 56%/60%, 30%/30%, 0 MB\n"), std::string::npos)
        << hour;
    // The swap of two minutes ago shows as the maximum of the 06:08 bucket, which covers minutes 5
    // to 1. The row for 06:13 holds only the point at `now`.
    EXPECT_NE(hour.find("\n06:08, 56%/60%, 30%/30%, 3 GB\n06:13, 50%/50%, 30%/30%, 0 MB"), std::string::npos) << hour;
}

TEST(AgentHistory, TheHistoryToolLeavesOutPointsFromAClockFarAhead) {
    AgentTest::TempDataHome home;
    // The real clock is needed, because the tool call takes no time to count from.
    const Timestamp now = Corvane::now();
    // A point of ten minutes ago, and one a clock 30 days ahead wrote, which would pass for the
    // current reading.
    History h({HistoryPoint{now - 600, 0.5, 0.25, 0, 0, 0, std::nullopt},
               HistoryPoint{now + 30 * 86400, 0.9, 0.75, 0, 0, 0, std::nullopt}});
    Platform::writeFileAtomically(Quendle::HistoryFile::url(), *h.encode(), 0644);
    const Quendle::MCPServer::ToolResult result = Quendle::MCPServer::call("history", {{"hours", 1}});
    EXPECT_FALSE(result.isError);
    // Skips the newline and the five characters of the time, which differ from run to run.
    // Comparing all the rest also proves that there is just one row.
    EXPECT_EQ(result.text.substr(result.text.find('\n') + 6), ", 50%/50%, 25%/25%, 0 MB") << result.text;
    // The app and the agents read it alike.
    EXPECT_EQ(Quendle::HistoryFile::load(Quendle::HistoryFile::url(), now).points(),
              std::vector<HistoryPoint>{h.points().front()});
}

// A history file cut in half still answers with the points it holds whole, and the agents' side
// only reads it: the file stays as it is, nothing is set aside.
TEST(AgentHistory, TheHistoryToolReadsTheWholePointsOfADamagedFile) {
    AgentTest::TempDataHome home;
    const Timestamp now = Corvane::now();
    std::vector<HistoryPoint> points;
    // One point a minute, from 50 minutes ago to one minute ago, so that all of them fall inside
    // the hour asked for.
    for (int i = 0; i < 50; ++i) points.push_back({now - 3000 + 60 * i, 0.5, 0.25, 0, 0, 0, std::nullopt});
    const std::string whole = *History(points).encode();
    const std::string halved = whole.substr(0, whole.size() / 2);
    Platform::writeFileAtomically(Quendle::HistoryFile::url(), halved, 0644);
    const Quendle::MCPServer::ToolResult result = Quendle::MCPServer::call("history", {{"hours", 1}});
    EXPECT_FALSE(result.isError);
    EXPECT_EQ(result.text.substr(0, 54), "time, memory used avg/max, cpu busy avg/max, swap max\n") << result.text;
    // The cut at half the text leaves 24 points whole. The count depends on how long an encoded
    // point is, so a change to the file format can change it.
    const std::vector<HistoryPoint> kept(points.begin(), points.begin() + 24);
    EXPECT_EQ(Quendle::HistoryFile::load(Quendle::HistoryFile::url(), now).points(), kept);
    // The damaged text must still be there byte for byte, and no copy may have been put aside.
    EXPECT_EQ(Platform::readWholeFile(Quendle::HistoryFile::url()), halved);
    EXPECT_FALSE(std::filesystem::exists(Quendle::HistoryFile::damagedPath(Quendle::HistoryFile::url())));
}

TEST(AgentHistory, ReadsTheAppsFile) {
    AgentTest::TempDataHome home;
    EXPECT_EQ(Data::historyText(6), "No history yet. Quendle records it while it runs.");
    EXPECT_EQ(Quendle::HistoryFile::url(), home.path() + "/Quendle/history.json");
    History h({HistoryPoint{Corvane::now() - 60, 0.5, 0.25, 0, 0, 0, std::nullopt}});
    Platform::writeFileAtomically(Quendle::HistoryFile::url(), *h.encode(), 0644);
    EXPECT_EQ(Data::historyText(6).substr(0, 54), "time, memory used avg/max, cpu busy avg/max, swap max\n");
    // The file is valid JSON, but its one point has nothing besides a time, so there is still
    // nothing to show.
    Platform::writeFileAtomically(Quendle::HistoryFile::url(), "{\"points\":[{\"t\":1}]}", 0644);
    EXPECT_EQ(Data::historyText(6), "No history yet. Quendle records it while it runs.");
    // Only a regular file is read: a named pipe in its place is no history, not a wait.
    std::filesystem::remove(Quendle::HistoryFile::url());
    // Opening a pipe for reading normally blocks until someone opens it for writing, so a plain
    // open would hang the test here. The old file is removed first because mkfifo fails on an
    // existing name.
    ASSERT_EQ(::mkfifo(Quendle::HistoryFile::url().c_str(), 0600), 0);
    EXPECT_EQ(Data::historyText(6), "No history yet. Quendle records it while it runs.");
}

TEST(AgentStatus, TheDemoMachine) {
    const Snapshot& s = Quendle::Demo::snapshot();
    const Diagnosis d = Rules::diagnose(s);
    json status = Data::status(s, d);
    EXPECT_EQ(status["health"], "struggling");
    EXPECT_EQ(status["summary"], d.headline);
    // The machine line describes the computer running the test, not the demo snapshot, so it can't
    // be a fixed string.
    EXPECT_EQ(status["machine"], MachineInfo::current().line());
    EXPECT_EQ(status["memory"], json::parse(R"({"total_gb":16,"used_gb":15.7,"free_gb":0.3,"compressed_gb":3.2,
                                               "file_cache_gb":3,"pressure":"high"})"));
    EXPECT_EQ(Corvane::Json::compact(status["swap_used_gb"]), "4.3");
    EXPECT_EQ(status["cpu"], json::parse(R"({"busy_percent":86,"macos_percent":45,"load":11.2,"cores":8})"));
    EXPECT_EQ(status["disk"], json::parse(R"({"free_gb":38,"total_gb":494})"));
    EXPECT_EQ(status["heat"], "warm");
    EXPECT_EQ(status["uptime"], "12 days");
    EXPECT_EQ(status["top"], Data::top(s, false, 8));
    // Stops the test here if there are fewer fixes, before one is read by its index.
    ASSERT_EQ(status["fixes"].size(), 3u);
    EXPECT_EQ(status["fixes"][0], Data::fix(d.recommendations[0]));
    EXPECT_EQ(status["also"], Data::fix(*d.restart));
    // Counts the keys, so that one added to the status without a check here is noticed.
    EXPECT_EQ(status.size(), 12u);
}

TEST(AgentStatus, WordsAndUnits) {
    Snapshot s;
    s.memory.total = 16 * GiB;
    // Disk sizes count in powers of ten and memory in powers of two: this disk reads 500.1, where
    // units of 2^30 bytes would give about 465.8, while 16 GiB of memory reads exactly 16.
    s.diskTotal = 500'107'862'016;
    s.cpu = {0.237, 0.1, 0.999};
    Diagnosis d;
    json status = Data::status(s, d);
    // Without a restart the "also" key is missing altogether, whereas "fixes" stays as an empty
    // array.
    EXPECT_FALSE(status.contains("also"));
    EXPECT_EQ(status["fixes"], json::array());
    EXPECT_EQ(Corvane::Json::compact(status["disk"]["total_gb"]), "500.1");
    EXPECT_EQ(Corvane::Json::compact(status["memory"]["total_gb"]), "16");
    EXPECT_EQ(status["cpu"]["busy_percent"], 23);
    EXPECT_EQ(status["cpu"]["macos_percent"], 99);
    EXPECT_EQ(status["health"], "calm");
    const std::pair<Thermal, const char*> heat[] = {{Thermal::nominal, "normal"},
                                                    {Thermal::fair, "warm"},
                                                    {Thermal::serious, "hot, slowing itself down"},
                                                    {Thermal::critical, "very hot, slowing itself down"}};
    for (auto [thermal, word] : heat) {
        s.thermal = thermal;
        EXPECT_EQ(Data::status(s, d)["heat"], word);
    }
    // The words differ from the names in the code: `warning` is reported as "high".
    const std::pair<MemoryPressure, const char*> pressure[] = {
        {MemoryPressure::normal, "normal"}, {MemoryPressure::warning, "high"}, {MemoryPressure::critical, "critical"}};
    for (auto [p, word] : pressure) {
        s.pressure = p;
        EXPECT_EQ(Data::status(s, d)["memory"]["pressure"], word);
    }
}
