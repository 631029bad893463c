// Merging a model answer into the rules' verdict: the headline checks, picks and forced inclusions.

#include <gtest/gtest.h>

#include <limits>

#include "Corvane/Advisor.h"
#include "tests/support/Bytes.h"

using namespace Corvane;

namespace {

using TestSupport::GiB;

// The label matters as much as the priority here, since it decides whether a finding counts as a
// memory saving. The title is built from f.id because id has already been moved from.
Finding finding(std::string id, std::string label, double priority) {
    Finding f;
    f.id = std::move(id);
    f.title = "Title of " + f.id;
    f.impactLabel = std::move(label);
    f.priority = priority;
    return f;
}

// The findings keep the order they are given in, and that order decides which letter each one
// answers to.
Assessment assessment(Health health, std::vector<Finding> findings) {
    Assessment a;
    a.health = health;
    a.findings = std::move(findings);
    return a;
}

// Seven findings, none of the first three forced: A to F have letters, the seventh has none.
const std::vector<Finding>& seven() {
    // Priorities fall from 8 GiB to 0.1 GiB, so the order of the letters and the order by priority
    // agree. The list is static, which keeps the returned reference valid.
    static const std::vector<Finding> list{
        finding("agent:claudecode", "uses", 8 * GiB), finding("cpu:zoom", "CPU", 5 * GiB),
        finding("llm:ollama", "uses", 4 * GiB),       finding("app:slack", "frees", 1 * GiB),
        finding("automation", "frees", 0.5 * GiB),    finding("app:mail", "frees", 0.25 * GiB),
        finding("app:spotify", "frees", 0.1 * GiB)};
    return list;
}

// Ids are listed in the order of the recommendations, so comparing them checks the sorting as well
// as the choice.
std::vector<std::string> ids(const Diagnosis& d) {
    std::vector<std::string> out;
    for (const auto& f : d.recommendations) out.push_back(f.id);
    return out;
}

// Stands in for the verdict of the rules. Its headline sets what a model headline is held to,
// Docker as the culprit and memory as the topic. It has no recommendations, so whatever a test
// finds there was put in by the merge.
Diagnosis fallbackFor(const Assessment& a) {
    Diagnosis d;
    d.health = a.health;
    d.headline = "Running low on memory. Docker is the cause.";
    d.restart = finding("restart", "swap", 0);
    return d;
}

// The model's headline is left empty and falls back, so that these tests depend on the picks
// alone.
Diagnosis mergePicks(const Assessment& a, std::vector<std::string> picks) {
    return Advisor::merge(ModelOutput{"", std::move(picks)}, a, "", fallbackFor(a), {});
}

}  // namespace

// Each bad headline breaks one rule and is replaced as a whole by the fallback, never patched. The
// case with 5% shows why numbers and quantities are checked separately: the facts contain a 5, but
// as 5 GB.
TEST(AdvisorMerge, HeadlineChecksInOrder) {
    const std::string facts = "Memory: 14 GB used of 16 GB. Docker 3 GB, Safari 2 GB. CPU: 12% busy. Disk: 5 GB free.";
    const std::vector<std::string> names{"Docker", "Safari", "simulator", "Docker"};
    const auto a = assessment(Health::busy, {});
    const auto fallback = fallbackFor(a);
    struct Case {
        const char* model;
        std::string expected;
    };
    const Case cases[] = {
        {"\"Docker is holding 3 GB of your memory\"\n", "Docker is holding 3 GB of your memory."},
        {"Docker is holding 3GB of memory", "Docker is holding 3GB of memory."},
        {"Docker is the cause \u2014 it holds 3 GB", "Docker is the cause, it holds 3 GB."},
        {"Out of memory: Docker is the cause.", fallback.headline},   // colon
        {"Docker is holding 4 GB of memory.", fallback.headline},     // a number the facts lack
        {"Docker is holding 5% of your memory.", fallback.headline},  // 5 is there, 5% is not
        {"Safari is holding 2 GB of memory.", fallback.headline},     // another culprit
        {"Docker and Safari hold your memory.", fallback.headline},   // one culprit too many
        {"Docker fills your memory and disk.", fallback.headline},    // a new topic
        {"", fallback.headline},
    };
    for (const auto& c : cases) {
        auto d = Advisor::merge(ModelOutput{c.model, {}}, a, facts, fallback, names);
        EXPECT_EQ(d.headline, c.expected) << c.model;
        // The source is the model even when its headline was turned down. Health and restart are
        // the rules' values in every case, and the model has no say in them.
        EXPECT_EQ(d.source, Diagnosis::Source::model);
        EXPECT_EQ(d.health, Health::busy);
        EXPECT_EQ(d.restart, fallback.restart);
    }
}

// No names are given and the text has no digits, so a row of one letter can fail on length alone.
// With its full stop written, 119 letters make 120 and pass, while 120 make 121 and fail. Without
// it, 120 letters pass, and the result is 121 characters long.
TEST(AdvisorMerge, HeadlineLengthLimit) {
    const auto a = assessment(Health::calm, {});
    auto fallback = fallbackFor(a);
    fallback.headline = "Your Mac is fine.";
    std::string at(119, 'a'), over(120, 'a');
    EXPECT_EQ(Advisor::merge({at + ".", {}}, a, "", fallback, {}).headline, at + ".");
    EXPECT_EQ(Advisor::merge({over + ".", {}}, a, "", fallback, {}).headline, fallback.headline);
    // The limit applies to the tidied text; the full stop comes after it.
    EXPECT_EQ(Advisor::merge({over, {}}, a, "", fallback, {}).headline, over + ".");
}

// A pick may be a letter from A to F or a full id. Blanks around it are trimmed, repeats count
// once, and a small "a", a "Z" or an empty string names nothing. The order of the picks is dropped
// in favour of priority: F, E, D and C have 0.25, 0.5, 1 and 4 GiB, so F is the one cut.
TEST(AdvisorMerge, PicksByLetterOrIdSortedByPriority) {
    const auto a = assessment(Health::busy, seven());
    struct Case {
        std::vector<std::string> picks;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"B", "B", "A"}, {"agent:claudecode", "cpu:zoom"}},
        {{" C ", "\tD\t", "G", "Z", "a", ""}, {"llm:ollama", "app:slack"}},
        {{"app:spotify", "agent:claudecode", "A"}, {"agent:claudecode", "app:spotify"}},  // by id, even the seventh
        {{"F", "E", "D", "C"}, {"llm:ollama", "app:slack", "automation"}},                // only the three largest
        {{"G"}, {"agent:claudecode", "cpu:zoom", "llm:ollama"}},                          // nothing named: first three
        {{}, {"agent:claudecode", "cpu:zoom", "llm:ollama"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(mergePicks(a, c.picks)), c.expected) << ::testing::PrintToString(c.picks);

    // A letter beyond the number of findings names nothing.
    const auto two = assessment(Health::calm, {seven()[0], seven()[1]});
    // With two findings, "C" is past the end and is skipped, while "B" still counts. The first
    // finding is not added, since its label is "uses" and it is not forced.
    EXPECT_EQ(ids(mergePicks(two, {"C", "B"})), std::vector<std::string>{"cpu:zoom"});
}

// "B" is taken first, so "A" is dropped as a repeat of the same id, although its priority of 5 GiB
// is higher than the 3 GiB of "B". The order of the picks therefore matters in this one case.
TEST(AdvisorMerge, FindingsSharingAnIdAreRecommendedOnce) {
    // Two findings under one id (a group's memory and its CPU, say): the first picked stands.
    const auto a = assessment(Health::busy, {finding("app:zoom", "uses", 5 * GiB), finding("app:zoom", "CPU", 3 * GiB),
                                             finding("app:mail", "uses", 1 * GiB)});
    const Diagnosis d = mergePicks(a, {"B", "A", "C"});
    EXPECT_EQ(ids(d), (std::vector<std::string>{"app:zoom", "app:mail"}));
    // Guards the access to the first element on the next line.
    ASSERT_FALSE(d.recommendations.empty());
    EXPECT_EQ(d.recommendations[0].impactLabel, "CPU");
}

// On a calm Mac, having no picks means no advice, even with seven findings at hand. The usual
// first three are offered only when the Mac is not calm, and without findings there is nothing to
// offer in any state.
TEST(AdvisorMerge, CalmWithoutPicksRecommendsNothing) {
    EXPECT_TRUE(mergePicks(assessment(Health::calm, seven()), {}).recommendations.empty());
    EXPECT_TRUE(mergePicks(assessment(Health::calm, {}), {"A"}).recommendations.empty());
    EXPECT_TRUE(mergePicks(assessment(Health::struggling, {}), {}).recommendations.empty());
}

// Disk, heat and large savings are added without being picked, but only from the first three
// places of the list. All cases run as calm, so without picks only forced findings can appear. In
// the third case 5 GiB passes the absolute limit, 3 GiB passes as more than half of 5, and 2 GiB
// does neither.
TEST(AdvisorMerge, ForcedInclusionsAmongTheFirstThree) {
    const double huge = std::numeric_limits<double>::max();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<Finding> findings;
        std::vector<std::string> picks;
        std::vector<std::string> expected;
    };
    // Sorting comes before the cut to three. In the last case disk, heat and app:a are forced and
    // "D" adds cpu:y, which makes four. With 6 GiB against 5, cpu:y keeps its place and app:a
    // drops out.
    const Case cases[] = {
        {"disk third, not picked",
         {finding("agent:x", "uses", 8 * GiB), finding("cpu:y", "CPU", 5 * GiB), finding("disk", "left", 3 * GiB)},
         {"A"},
         {"agent:x", "disk"}},
        {"critical disk and heat",
         {finding("disk", "left", infinity), finding("heat", "heat", huge), finding("agent:x", "uses", 8 * GiB)},
         {"C"},
         {"disk", "heat", "agent:x"}},
        {"large memory savings, absolute and relative",
         {finding("app:a", "frees", 5 * GiB), finding("app:b", "frees about", 3 * GiB),
          finding("app:c", "frees", 2 * GiB)},
         {},
         {"app:a", "app:b"}},
        {"a large saving fourth is never forced",
         {finding("agent:x", "uses", 8 * GiB), finding("cpu:y", "CPU", 7 * GiB), finding("agent:z", "uses", 6 * GiB),
          finding("app:a", "frees", 5 * GiB)},
         {"B"},
         {"cpu:y"}},
        {"forced findings push a pick out",
         {finding("disk", "left", infinity), finding("heat", "heat", huge), finding("app:a", "frees", 5 * GiB),
          finding("cpu:y", "CPU", 6 * GiB)},
         {"D"},
         {"disk", "heat", "cpu:y"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(mergePicks(assessment(Health::calm, c.findings), c.picks)), c.expected) << c.name;
}

// A saving is large from half of the largest saving in the assessment. That is 5 GiB here, so the
// bar is 2.5 GiB, and exactly 2.5 passes. The 9 GiB finding is labelled "uses" and does not raise
// the bar; if it did, the bar would be 4.5 and 3 GiB would fail. Labels are matched with their
// letter case.
TEST(AdvisorMerge, LargeMemoryFinding) {
    const auto a =
        assessment(Health::busy, {finding("app:big", "frees", 5 * GiB), finding("agent:x", "uses", 9 * GiB)});
    struct Case {
        Finding f;
        bool expected;
    };
    const Case cases[] = {
        {finding("app:a", "frees", 3 * GiB), true},  // 3 >= 2.5
        {finding("app:a", "frees about", 2.5 * GiB), true}, {finding("app:a", "frees", 2 * GiB), false},
        {finding("agent:x", "uses", 9 * GiB), false},  // "uses" is never large
        {finding("app:a", "Frees", 5 * GiB), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Advisor::isLargeMemoryFinding(c.f, a), c.expected) << c.f.impactLabel << c.f.priority;

    // At 4 GiB a saving is large whatever the largest one is.
    const auto bigger = assessment(Health::busy, {finding("app:huge", "frees", 20 * GiB)});
    // Half of the largest saving would be 10 GiB here, so only the absolute limit lets 4 GiB
    // through. One byte less fails both ways.
    EXPECT_TRUE(Advisor::isLargeMemoryFinding(finding("app:a", "frees", 4 * GiB), bigger));
    EXPECT_FALSE(Advisor::isLargeMemoryFinding(finding("app:a", "frees", 4 * GiB - 1), bigger));
}
