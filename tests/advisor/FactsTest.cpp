// The facts text the model is asked with.

#include <gtest/gtest.h>

#include "Corvane/Advisor.h"
#include "Corvane/Rules.h"
#include "Quendle/core/Demo.h"
#include "tests/support/Bytes.h"
#include "tests/support/Snapshots.h"

using namespace Corvane;

namespace {

using TestSupport::GiB;
using TestSupport::MiB;

Snapshot quiet() {
    return TestSupport::SnapshotBuilder()
        .memory(16 * GiB, 8 * GiB)
        .inUse(4 * GiB, 2 * GiB, 1 * GiB, 512 * MiB)
        .swapUsed(0)
        .cpu(0.123, 0.1, 0.023)
        .load(2.345, 2, 2)
        .cores(10)
        .uptime(7200)
        .disk(250'000'000'000, 500'000'000'000)
        .build();
}

// The facts text shows only the title and the fact of a finding, so the impact and its label can
// be the same for all of them.
Finding finding(std::string id, std::string title, std::string fact, double priority) {
    Finding f;
    f.id = std::move(id);
    f.title = std::move(title);
    f.fact = std::move(fact);
    f.impact = "1 GB";
    f.impactLabel = "uses";
    f.priority = priority;
    return f;
}

// Picks one bullet out of the facts so that a test can check it alone. The prefix has to follow a
// line break and a dash, so the same words in the middle of a line do not match. The first match
// wins, which is why callers ask for "Memory pressure" and not just "Memory". An empty result
// means that there is no such bullet.
std::string line(const std::string& text, const std::string& prefix) {
    auto at = text.find("\n- " + prefix);
    if (at == std::string::npos) return {};
    // The search starts one past the match, since the match itself begins with a line break and
    // would be found again.
    auto end = text.find('\n', at + 1);
    // Both line breaks are left out. With a match at 10 and the next break at 30, this takes 19
    // characters from position 11. A bullet on the last line runs to the end of the text.
    return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

}  // namespace

TEST(AdvisorFacts, WholeTextOfAQuietMac) {
    auto s = quiet();
    // This group uses more memory than Safari and still must not appear in the list of largest
    // users, because it belongs to the system.
    s.groups.push_back(AppGroup("macos", "macOS", GroupKind::system, std::nullopt, 2 * GiB, 0.02, 300));
    s.groups.push_back(AppGroup("/Applications/Safari.app", "Safari", GroupKind::app, "/Applications/Safari.app",
                                1536 * MiB, 0.01, 4, 77));
    // A default assessment is calm and has no findings, which gives both "Overall: calm" and
    // "Recommendations to choose from: none".
    Assessment a;
    EXPECT_EQ(Advisor::facts(s, a),
              "Measurements from this Mac:\n"
              "- Overall: calm.\n"
              "- Memory: 7.5 GB used of 16 GB, 8 GB free. The compressor takes 512 MB.\n"
              "- Swap: 0 MB used.\n"
              "- Memory pressure: normal.\n"
              "- CPU: 12% busy.\n"
              "- Load average: 2.3 on 10 cores.\n"
              "- On for: 2 hours.\n"
              "- Startup disk: 250 GB free.\n"
              "- Heat: normal.\n"
              "- Using the most memory: Safari 1.5 GB.\n"
              "\n"
              "Recommendations to choose from: none.\n"
              "\n"
              "Draft headline: " +
                  Rules::headline(s, a));
    // The comparison above takes the draft headline from the rules themselves, so it would accept
    // any wording. This line pins the actual words.
    EXPECT_EQ(Rules::headline(s, a), "Your Mac is fine. Nothing needs doing.");
}

// The words are read straight from the three fields, which are set by hand here without running
// the rules. Heat has four levels and pressure only three, so critical pressure appears twice.
TEST(AdvisorFacts, PressureAndHeatWords) {
    struct Case {
        MemoryPressure pressure;
        Thermal thermal;
        Health health;
        // In the order pressure, heat, overall, which is also the order of the checks in the loop.
        const char* words[3];
    };
    const Case cases[] = {
        {MemoryPressure::normal, Thermal::nominal, Health::calm, {"normal", "normal", "calm"}},
        {MemoryPressure::warning, Thermal::fair, Health::busy, {"high", "warm", "busy"}},
        {MemoryPressure::critical, Thermal::serious, Health::struggling, {"critical", "hot", "struggling"}},
        {MemoryPressure::critical, Thermal::critical, Health::struggling, {"critical", "very hot", "struggling"}},
    };
    for (const auto& c : cases) {
        auto s = quiet();
        s.pressure = c.pressure;
        s.thermal = c.thermal;
        Assessment a;
        a.health = c.health;
        auto text = Advisor::facts(s, a);
        EXPECT_EQ(line(text, "Memory pressure"), std::string("- Memory pressure: ") + c.words[0] + ".");
        EXPECT_EQ(line(text, "Heat"), std::string("- Heat: ") + c.words[1] + ".");
        EXPECT_EQ(line(text, "Overall"), std::string("- Overall: ") + c.words[2] + ".");
    }
}

// Reading back from swap is mentioned only from 1048576 bytes per second. The rate is cut to whole
// bytes before it is worded: 1572863.5 becomes 1572863, just under 1.5 MB, and reads as 1 MB,
// while rounding it up would have given 2 MB. The huge rate stops at the 64-bit limit, since
// 17179869184 GB is 2^64 bytes.
TEST(AdvisorFacts, SwapReadBackFromOneMegabytePerSecond) {
    auto s = quiet();
    s.swap.used = 3 * GiB;
    struct Case {
        double rate;
        const char* expected;
    };
    const Case cases[] = {
        {1048575.9, "- Swap: 3 GB used."},
        {1048576, "- Swap: 3 GB used, and the Mac is reading 1 MB per second back from it."},
        {1572863.5,
         "- Swap: 3 GB used, and the Mac is reading 1 MB per second back from it."},  // whole bytes before wording
        {25.5 * MiB, "- Swap: 3 GB used, and the Mac is reading 26 MB per second back from it."},
        {1e30, "- Swap: 3 GB used, and the Mac is reading 17179869184 GB per second back from it."},
    };
    for (const auto& c : cases) {
        s.swapInRate = c.rate;
        EXPECT_EQ(line(Advisor::facts(s, {}), "Swap"), c.expected) << c.rate;
    }
}

TEST(AdvisorFacts, FiveLargestNonSystemGroups) {
    auto s = quiet();
    s.groups.push_back(AppGroup("macos", "macOS", GroupKind::system, std::nullopt, 3 * GiB, 0, 300));
    s.groups.push_back(AppGroup("sys:spotlight", "Spotlight", GroupKind::system, std::nullopt, 1 * GiB, 0, 3));
    // With system groups only, the bullet is left out entirely instead of being shown empty.
    EXPECT_EQ(line(Advisor::facts(s, {}), "Using"), "");

    const char* names[] = {"Xcode", "Docker", "Safari", "Slack", "Mail", "Notes", "Music"};
    Bytes memory = 2 * GiB;
    for (const char* name : names) {
        // Inserting before the last element keeps Spotlight at the end and the apps in falling
        // order between the two system groups. The position is worked out anew on each pass
        // because an insertion can invalidate older iterators.
        s.groups.insert(s.groups.end() - 1, AppGroup(name, name, GroupKind::app, std::nullopt, memory, 0, 1));
        memory -= 256 * MiB;
    }
    // Memory falls by 256 MiB per app, so 1.75 shows as 1.8 and 1.25 as 1.3. Notes and Music come
    // sixth and seventh and are cut. macOS is left out despite having the most memory of all.
    EXPECT_EQ(line(Advisor::facts(s, {}), "Using"),
              "- Using the most memory: Xcode 2 GB, Docker 1.8 GB, Safari 1.5 GB, Slack 1.3 GB, Mail 1 GB.");
}

// Only the first six findings get a letter, so App7 and App8 never reach the model. The restart is
// listed without a letter, which keeps it from being picked like the others.
TEST(AdvisorFacts, LetteredRecommendationsAndRestart) {
    auto s = quiet();
    Assessment a;
    a.health = Health::busy;
    for (int i = 1; i <= 8; ++i)
        a.findings.push_back(finding("app:" + std::to_string(i), "Quit App" + std::to_string(i),
                                     "App" + std::to_string(i) + " uses 1 GB of memory.", 10 - i));
    a.restart = finding("restart", "Restart when convenient", "4 GB of swap is left over from earlier.", 0);
    auto text = Advisor::facts(s, a);
    auto from = text.find("\n\nRecommendations");
    // Stops the test here if the section is missing, since taking a substring from npos would
    // throw.
    ASSERT_NE(from, std::string::npos);
    EXPECT_EQ(text.substr(from, text.find("\n\nDraft headline: ") - from),
              "\n\nRecommendations to choose from:\n"
              "A) Quit App1. App1 uses 1 GB of memory.\n"
              "B) Quit App2. App2 uses 1 GB of memory.\n"
              "C) Quit App3. App3 uses 1 GB of memory.\n"
              "D) Quit App4. App4 uses 1 GB of memory.\n"
              "E) Quit App5. App5 uses 1 GB of memory.\n"
              "F) Quit App6. App6 uses 1 GB of memory.\n"
              "\n"
              "Also suggested separately: Restart when convenient. 4 GB of swap is left over from earlier.");
    // The text ends with the headline's own full stop and no line break, and the draft headline is
    // its last paragraph.
    EXPECT_EQ(text.back(), '.');
    EXPECT_EQ(text.substr(text.rfind("\n\n")), "\n\nDraft headline: " + Rules::headline(s, a));
}

// Runs the whole chain on one snapshot, with the rules' own assessment in place of findings made
// by hand. A change to the demo data, to the rules or to the wording shows up here.
TEST(AdvisorFacts, DemoSnapshot) {
    const auto& s = Quendle::Demo::snapshot();
    const auto a = Rules::assess(s);
    EXPECT_EQ(
        Advisor::facts(s, a),
        "Measurements from this Mac:\n"
        "- Overall: struggling.\n"
        "- Memory: 16 GB used of 16 GB, 310 MB free. The compressor takes 3.2 GB.\n"
        "- Swap: 4.3 GB used, and the Mac is reading 6 MB per second back from it.\n"
        "- Memory pressure: high.\n"
        "- CPU: 86% busy.\n"
        "- Load average: 11 on 8 cores.\n"
        "- On for: 12 days.\n"
        "- Startup disk: 38 GB free.\n"
        "- Heat: warm.\n"
        "- Using the most memory: Google Chrome 6.3 GB, Slack 1.9 GB, zoom.us 1.2 GB, Spotify 640 MB, Mail 480 MB.\n"
        "\n"
        "Recommendations to choose from:\n"
        "A) Quit Google Chrome. Google Chrome uses 6.3 GB of memory and 18% of the CPU.\n"
        "B) Quit Slack. Slack uses 1.9 GB of memory.\n"
        "C) Photos is analyzing your library. Photos analysis uses 34% of the CPU.\n"
        "D) Spotlight is indexing. Spotlight uses 21% of the CPU.\n"
        "\n"
        "Also suggested separately: Restart your Mac. The Mac has been on for 12 days and has 4.3 GB in swap.\n"
        "\n"
        "Draft headline: Out of memory. Google Chrome and Slack are the cause.");
    // Findings are identified by id and impact. The CPU findings carry a percentage where the
    // memory ones carry a size, and the restart carries the swap figure from the facts.
    EXPECT_EQ(Advisor::signature(a),
              "2|true|true|app:/Applications/Google Chrome.app=6.3 GB|app:/Applications/Slack.app=1.9 GB|"
              "cpu:sys:photos=34%|cpu:sys:spotlight=21%|restart=4.3 GB");
    // Unlike the list of largest memory users, the names include system groups such as macOS and
    // Spotlight, so a headline blaming one of them is noticed.
    EXPECT_EQ(Advisor::names(s),
              (std::vector<std::string>{"Google Chrome", "macOS", "Slack", "zoom.us", "Photos analysis", "Spotify",
                                        "Mail", "Spotlight", "simulator", "Docker"}));

    // A faithful rewording of the demo passes every check; Chrome's saving (over 4 GiB) is forced in, Slack's
    // (under half of Chrome's) is not.
    auto d = Advisor::merge({"Google Chrome and Slack are holding most of your 16 GB of memory", {"C"}}, a,
                            Advisor::facts(s, a), Rules::diagnose(s), Advisor::names(s));
    // The headline survives because 16 GB is in the facts and it names the same two apps as the
    // draft. Only the full stop is added.
    EXPECT_EQ(d.headline, "Google Chrome and Slack are holding most of your 16 GB of memory.");
    std::vector<std::string> ids;
    for (const auto& f : d.recommendations) ids.push_back(f.id);
    // "C" stands for the third finding, the Photos one. Two recommendations come back and not
    // three, because free places are not filled up once the model has picked something.
    EXPECT_EQ(ids, (std::vector<std::string>{"app:/Applications/Google Chrome.app", "cpu:sys:photos"}));
}
