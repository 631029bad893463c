// The text dump's lines against fixed snapshots and a scripted model, and the flag rules.
#include <gtest/gtest.h>

#include <sstream>

#include "Corvane/Rules.h"
#include "Quendle/core/DebugText.h"
#include "Quendle/core/Dump.h"
#include "Quendle/core/Flags.h"
#include "tests/advisor/FakeModel.h"
#include "tests/rules/RulesFixture.h"

namespace {

using namespace Corvane;
using namespace RulesFixture;
using Quendle::Dump::Sources;

// Empty lines in between are kept, while a newline at the very end adds no further one: "a\n\nb\n"
// gives "a", "" and "b".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

struct DumpText {
    std::string facts;              // what was printed before "Groups:"
    std::vector<std::string> rest;  // every line from the empty one before "Groups:" on
};

// Runs the dump body on `snapshot` with `model`; the advisor call is timed by a clock that moves
// 2.5 s between its two readings.
DumpText dump(const Snapshot& snapshot, std::shared_ptr<Fake::Model> model) {
    Sources sources;
    sources.measure = [snapshot] { return snapshot; };
    sources.modelState = [model] { return ModelState::of(model->availability()); };
    sources.makeAdvisor = [model] { return std::make_unique<Advisor>(model, 5.0); };
    // The two clock readings differ by 102.5 - 100.0 = 2.5, which is the "2.5s" in the expected
    // lines. They are shared through a pointer because a copy of the std::function must go on from
    // the same place.
    auto readings = std::make_shared<std::vector<double>>(std::vector<double>{100.0, 102.5});
    sources.seconds = [readings] {
        double t = readings->front();
        // The last reading stays in the list, so a further call returns 102.5 again instead of
        // taking front() of an empty vector.
        if (readings->size() > 1) readings->erase(readings->begin());
        return t;
    };
    std::ostringstream out;
    Quendle::Dump::body(sources, out);
    const std::string text = out.str();
    const auto at = text.find("\n\nGroups:\n");
    EXPECT_NE(at, std::string::npos) << text;
    // `at` is the first of the two newlines, so at + 1 starts at the second, which makes rest[0]
    // "" and rest[1] "Groups:". If nothing was found, `at` is npos and at + 1 wraps to 0: both
    // parts then hold the whole text.
    return {text.substr(0, at), lines(text.substr(at + 1))};
}

std::shared_ptr<Fake::Model> noModel() {
    auto model = std::make_shared<Fake::Model>();
    model->availability_ = ModelAvailability::otherReason;
    return model;
}

std::vector<std::string> findingLines(const std::vector<Finding>& findings) {
    std::vector<std::string> out;
    for (const Finding& f : findings)
        out.push_back("  - " + f.title + " (" + f.impactLabel + " " + f.impact + "): " + f.detail);
    return out;
}

// Lets the expected lines be put together in reading order. Argument-dependent lookup for these
// vectors goes to std, so this operator is found because the tests stand in the same namespace.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A strained machine with fourteen app groups (memory descending), two booted simulators and
// Docker Desktop with two containers.
Snapshot crowded() {
    Snapshot s = strained();
    // Group i holds (20 - i) * 100 MiB: App A has 2000 MiB, shown as 2 GB, and App N has 700 MiB.
    // Even numbers get a process ID and with it "can quit"; App B alone has one process.
    for (int i = 0; i < 14; ++i) {
        const std::string name = "App " + std::string(1, static_cast<char>('A' + i));
        AppGroup g = app(name, (20 - i) * 100 * MiB, 0.01 * i, i == 1 ? 1 : 3, i % 2 ? std::optional<PID>() : 600 + i);
        s.groups.push_back(g);
    }
    s.simulators = {{"iPhone 16", "U1", "iOS 18"}, {"iPad Air", "U2", "iOS 18"}};
    s.docker = DockerStatus{true, 1536 * MiB, std::vector<DockerContainer>{{"db", 500 * MiB}, {"web", 200 * MiB}}, {}};
    return s;
}

TEST(Dump, CrowdedMachineWithoutModel) {
    const Snapshot s = crowded();
    const DumpText run = dump(s, noModel());
    EXPECT_EQ(run.facts, Advisor::facts(s, Rules::assess(s)));

    const Diagnosis d = Rules::diagnose(s);
    ASSERT_FALSE(d.recommendations.empty());
    // Twelve of the fourteen groups are listed, so App M and App N are missing. "1 processes" is
    // the expected text: the count is not put in the singular.
    std::vector<std::string> expected = {
        "",
        "Groups:",
        "  App A: 2 GB, 0% CPU, 3 processes, can quit",
        "  App B: 1.9 GB, 1% CPU, 1 processes",
        "  App C: 1.8 GB, 2% CPU, 3 processes, can quit",
        "  App D: 1.7 GB, 3% CPU, 3 processes",
        "  App E: 1.6 GB, 4% CPU, 3 processes, can quit",
        "  App F: 1.5 GB, 5% CPU, 3 processes",
        "  App G: 1.4 GB, 6% CPU, 3 processes, can quit",
        "  App H: 1.3 GB, 7% CPU, 3 processes",
        "  App I: 1.2 GB, 8% CPU, 3 processes, can quit",
        "  App J: 1.1 GB, 9% CPU, 3 processes",
        "  App K: 1000 MB, 10% CPU, 3 processes, can quit",
        "  App L: 900 MB, 11% CPU, 3 processes",
        "Simulators booted: 2",
        "Docker: backend 1.5 GB, containers 2 using 700 MB",
        "",
        "Rules: [" + std::string(healthName(d.health)) + "] " + d.headline,
    };
    // The findings stand twice, first under the rules' verdict and again under the advisor's timed
    // answer, which repeats the rules' wording as no model is available.
    expected = expected + findingLines(d.recommendations) +
               std::vector<std::string>{"", "Model: unavailable(\"Apple Intelligence is not available.\")",
                                        "[rules, 2.5s] " + d.headline} +
               findingLines(d.recommendations);
    EXPECT_EQ(run.rest, expected);
}

TEST(Dump, EmptyMachineWithRestartAdviceAndNoRecommendations) {
    Snapshot s = quiet();
    s.uptime = 9 * 86400;
    s.swap.used = 5 * GiB;
    const Diagnosis d = Rules::diagnose(s);
    ASSERT_TRUE(d.recommendations.empty());
    ASSERT_TRUE(d.restart);

    auto model = std::make_shared<Fake::Model>();
    model->availability_ = ModelAvailability::deviceNotEligible;
    // The restart line belongs to the rules' part and is not repeated after the timed answer. No
    // group line and no Docker line appears for this machine.
    const std::vector<std::string> expected = {
        "",
        "Groups:",
        "Simulators booted: 0",
        "",
        "Rules: [" + std::string(healthName(d.health)) + "] " + d.headline,
        "  restart: " + d.restart->detail,
        "",
        "Model: unavailable(\"This Mac can\\'t run Apple Intelligence.\")",
        "[rules, 2.5s] " + d.headline,
    };
    EXPECT_EQ(dump(s, model).rest, expected);
}

TEST(Dump, DockerContainersUnreadable) {
    Snapshot s = quiet();
    // An empty optional stands for containers that could not be read and is printed as "unknown";
    // it is not the same as an empty list.
    s.docker = DockerStatus{true, 2 * GiB, std::nullopt, {}};
    const auto rest = dump(s, noModel()).rest;
    ASSERT_GE(rest.size(), 4u);
    EXPECT_EQ(rest[2], "Simulators booted: 0");
    EXPECT_EQ(rest[3], "Docker: backend 2 GB, containers unknown");
}

TEST(Dump, ModelErrorIsPrintedAfterTheRulesWording) {
    const Snapshot s = crowded();
    auto model = std::make_shared<Fake::Model>();
    // The model counts as available, yet its call fails. The advisor then falls back on the rules'
    // findings, and the dump adds the error after them.
    model->fail("The model is busy.");
    const auto rest = dump(s, model).rest;
    const Diagnosis d = Rules::diagnose(s);
    const std::vector<std::string> tail =
        std::vector<std::string>{"", "Model: available", "[rules, 2.5s] " + d.headline} +
        findingLines(d.recommendations) + std::vector<std::string>{"model error: The model is busy."};
    // Without this, a short output would move rest.end() - tail.size() to before the beginning.
    ASSERT_GE(rest.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(rest.end() - static_cast<long>(tail.size()), rest.end()), tail);
}

TEST(Dump, ModelAnswerIsTimedAndItsRawFormFollows) {
    const Snapshot s = crowded();
    const Diagnosis rules = Rules::diagnose(s);
    // The picks "B" and "A" below need two findings that they can name.
    ASSERT_GE(rules.recommendations.size(), 2u);
    auto model = std::make_shared<Fake::Model>();
    model->answer({rules.headline, {"B", "A"}});

    // A second fake with the same answer works out the expected advice, so the one that the dump
    // uses has not been called before.
    auto fresh = std::make_shared<Fake::Model>();
    fresh->answer({rules.headline, {"B", "A"}});
    const Diagnosis advised = Advisor(fresh, 5.0).advise(s);
    // Were the answer refused here, the expectation would be the rules' own wording and the test
    // would say nothing about the model.
    ASSERT_EQ(advised.source, Diagnosis::Source::model);

    const auto rest = dump(s, model).rest;
    const std::vector<std::string> tail =
        std::vector<std::string>{"", "Model: available", "[model, 2.5s] " + advised.headline} +
        findingLines(advised.recommendations) +
        std::vector<std::string>{"raw headline: " + rules.headline, "raw picks: B, A"};
    ASSERT_GE(rest.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(rest.end() - static_cast<long>(tail.size()), rest.end()), tail);
}

TEST(Dump, RegularAppsKeepTheLaterAppOfOnePath) {
    using Platform::RunningApplication;
    const std::vector<RunningApplication> apps = {
        {"/usr/share/applications/a.desktop", "a", "A", 10, 0, "/opt/a/a"},
        {"/usr/share/applications/b.desktop", "b", "B", 20, 0, "/opt/b/b"},
        {"/usr/share/applications/a.desktop", "a", "A", 30, 0, "/opt/a/a"},
    };
    const Sampler::RegularApps expected = {{"/usr/share/applications/a.desktop", 30},
                                           {"/usr/share/applications/b.desktop", 20}};
    EXPECT_EQ(Quendle::Dump::regularApps(apps), expected);
}

TEST(DevFlags, ValuedFlagTakesTheArgumentAfterItsFirstOccurrence) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {{"quendle", "--snapshot", "/tmp/a"}, "/tmp/a"},
        {{"quendle", "--snapshot", "a", "--snapshot", "b"}, "a"},  // later occurrences are not looked at
        {{"quendle", "--snapshot", "--demo"}, "--demo"},           // taken unchanged, even a flag
        {{"quendle", "--demo", "--snapshot"}, std::nullopt},       // last argument: absent
        {{"quendle", "--snapshot", "--snapshot"}, "--snapshot"},
        {{"quendle", "--snapshot"}, std::nullopt},
        {{"quendle", "--Snapshot", "x"}, std::nullopt},  // case-sensitive
        {{"quendle", "--snapshot=x"}, std::nullopt},     // whole arguments only
    };
    for (const Case& c : cases) {
        // The first argument equal to the flag decides, and its successor is returned as it is.
        // With "--snapshot --snapshot" the second one is therefore the value of the first.
        EXPECT_EQ(Quendle::DevFlags::value(c.args, "--snapshot"), c.value) << testing::PrintToString(c.args);
    }
    EXPECT_TRUE(Quendle::DevFlags::present({"quendle", "a", "--full"}, "--full"));
    EXPECT_FALSE(Quendle::DevFlags::present({"quendle", "--fullx"}, "--full"));
}

TEST(DebugText, QuotedLikeAStringLiteral) {
    const std::pair<std::string, std::string> cases[] = {
        {"Shutting down…", "\"Shutting down…\""},
        {"Couldn't quit \"Mail\".", "\"Couldn\\'t quit \\\"Mail\\\".\""},
        {"a\\b", "\"a\\\\b\""},
        {"one\ntwo\tthree\r", "\"one\\ntwo\\tthree\\r\""},
        {std::string("nul\0", 4), "\"nul\\0\""},
        {"\x1b[0m\x7f", "\"\\u{1b}[0m\\u{7f}\""},
        {"", "\"\""},
    };
    for (const auto& [text, literal] : cases) EXPECT_EQ(Quendle::DebugText::quoted(text), literal);
}

}  // namespace
