/*
 * Checks how an app group or a finding gets its icon, and how a finding gets its share of memory,
 * with paths and snapshots made up by the tests so that the apps installed on the machine don't
 * matter. An icon is an optional path plus a symbol name, and the symbol is there even when no
 * path is found. The tests build up from the pieces: known paths, a group's path, a group's
 * symbol, then the icon of a finding, which draws on them. Memory share and the symbols of the
 * view kinds are tested on their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "Quendle/views/Visual.h"

using namespace Quendle;
using Corvane::AppGroup;
using Corvane::Finding;
using Corvane::GroupKind;
using Corvane::Snapshot;

namespace {

// Answers from a fixed set instead of the disk. The lambda holds its own copy, so it stays valid
// after the argument is gone.
Visual::Exists existing(std::set<std::string> paths) {
    return [paths](const std::string& p) { return paths.count(p) > 0; };
}

// Only the id and the priority are set, as the rules tested below are driven by these two.
Finding finding(std::string id, double priority = 0) {
    Finding f;
    f.id = std::move(id);
    f.priority = priority;
    return f;
}

// The default total is 16 GiB, the divisor behind the expected shares in the memory test.
Snapshot snapshotWith(std::vector<AppGroup> groups, Corvane::Bytes total = 16ULL << 30) {
    Snapshot s;
    s.memory.total = total;
    s.groups = std::move(groups);
    return s;
}

}  // namespace

TEST(Visual, FirstExistingTriesInOrder) {
    const auto& codex = Visual::knownIcons("agent:codex");
    ASSERT_EQ(codex.size(), 2u);
    // With only the second candidate present it is used; once both exist, the first in the list
    // wins, whatever order the set has.
    EXPECT_EQ(Visual::firstExisting(codex, existing({"/Applications/ChatGPT.app"})), "/Applications/ChatGPT.app");
    EXPECT_EQ(Visual::firstExisting(codex, existing({"/Applications/ChatGPT.app", "/Applications/Codex.app"})),
              "/Applications/Codex.app");
    EXPECT_EQ(Visual::firstExisting(codex, existing({})), std::nullopt);
    // An empty candidate list gives no path, the same answer as when none of the candidates
    // exists.
    EXPECT_EQ(Visual::firstExisting({}, existing({"/x"})), std::nullopt);
    EXPECT_TRUE(Visual::knownIcons("sys:kernel").empty());
}

TEST(Visual, IconPathTakesTheBundlePathUnchecked) {
    const AppGroup docker("docker", "Docker", GroupKind::docker, "/gone/Docker.app", 1, 0, 1);
    // The group's own path is returned although the set doesn't contain it, and the known Docker
    // path that does exist is passed over.
    EXPECT_EQ(Visual::iconPath(docker, existing({"/Applications/Docker.app"})), "/gone/Docker.app");
    // Without a bundle path the known locations for the key are tried, and these do have to exist.
    const AppGroup ollama("llm:ollama", "Ollama", GroupKind::llm, std::nullopt, 1, 0, 1);
    EXPECT_EQ(Visual::iconPath(ollama, existing({"/Applications/Ollama.app"})), "/Applications/Ollama.app");
    EXPECT_EQ(Visual::iconPath(ollama, existing({})), std::nullopt);
}

TEST(Visual, SymbolByKeyThenByKind) {
    struct Case {
        const char* key;
        GroupKind kind;
        const char* symbol;
    };
    // The first three rows share one kind but get different symbols, so the key decides there;
    // "sys:other" has no symbol of its own and falls back to that of its kind.
    const Case cases[] = {
        {"sys:kernel", GroupKind::system, "thermometer.medium"},
        {"sys:spotlight", GroupKind::system, "magnifyingglass"},
        {"sys:xprotect", GroupKind::system, "checkmark.shield"},
        {"macos", GroupKind::system, "apple.logo"},
        {"sys:other", GroupKind::system, "apple.logo"},
        {"simulators", GroupKind::simulators, "iphone"},
        {"docker", GroupKind::docker, "shippingbox"},
        {"/Applications/Slack.app", GroupKind::app, "app"},
        {"exe:node", GroupKind::process, "terminal"},
        {"llm:ollama", GroupKind::llm, "cpu"},
        {"automation", GroupKind::automation, "globe"},
        {"agent:codex", GroupKind::agent, "terminal"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Visual::symbol(AppGroup(c.key, "n", c.kind, std::nullopt, 1, 0, 1)), c.symbol) << c.key;
}

TEST(Visual, IconOfAFindingByItsSevenRules) {
    // Docker has a known path here and a different one in its group below, so the result shows
    // which source was used.
    const auto exists =
        existing({"/Applications/Docker.app", "/System/Applications/System Settings.app", "/Applications/Claude.app"});
    // The last two groups have no bundle path: Claude Code still gets one from the known
    // locations, while Ollama gets none because its app isn't in the set.
    const Snapshot s = snapshotWith({
        AppGroup("docker", "Docker", GroupKind::docker, "/opt/Docker.app", 5, 0, 1),
        AppGroup("/usr/share/applications/slack.desktop", "Slack", GroupKind::app,
                 "/usr/share/applications/slack.desktop", 4, 0, 1),
        AppGroup("llm:ollama", "Ollama", GroupKind::llm, std::nullopt, 3, 0, 1),
        AppGroup("agent:claudecode", "Claude Code", GroupKind::agent, std::nullopt, 2, 0, 1),
    });
    // A null snapshot means that no group can be looked up, leaving only what the id itself tells.
    struct Case {
        const char* id;
        const Snapshot* snapshot;
        std::optional<std::string> path;
        const char* symbol;
    };
    // Only the leading "app:" or "cpu:" is cut off: "cpu:agent:claudecode" leads to the key
    // "agent:claudecode", which has a colon of its own. When a group is found its symbol is used,
    // so that row expects "terminal"; without a group the prefix decides, as "cpu:exe:make" gives
    // "cpu". The snapshot matters in the same way for "llm:ollama", which is "cpu" with its group
    // and "app" without.
    const Case cases[] = {
        // 1: the group's icon, else the known bundles
        {"docker", &s, "/opt/Docker.app", "shippingbox"},
        {"docker", nullptr, "/Applications/Docker.app", "shippingbox"},
        {"simulators", &s, std::nullopt, "iphone"},
        // 2 to 4
        {"disk", &s, "/System/Applications/System Settings.app", "internaldrive"},
        {"heat", &s, std::nullopt, "thermometer.high"},
        {"restart", &s, std::nullopt, "arrow.clockwise"},
        // 5: the id is the group key
        {"llm:ollama", &s, std::nullopt, "cpu"},
        // 6: "app:" / "cpu:" and the key
        {"app:/usr/share/applications/slack.desktop", &s, "/usr/share/applications/slack.desktop", "app"},
        {"cpu:agent:claudecode", &s, "/Applications/Claude.app", "terminal"},
        // 7: no group
        {"app:/Applications/Gone.app", &s, std::nullopt, "app"},
        {"cpu:exe:make", &s, std::nullopt, "cpu"},
        {"app:agent:claudecode", nullptr, "/Applications/Claude.app", "app"},
        {"llm:ollama", nullptr, std::nullopt, "app"},  // "ollama" matches nothing
        {"abc", &s, std::nullopt, "app"},
    };
    for (const auto& c : cases) {
        const auto icon = Visual::icon(finding(c.id), c.snapshot, exists);
        EXPECT_EQ(icon.path, c.path) << c.id;
        EXPECT_EQ(icon.symbol, c.symbol) << c.id;
    }
}

TEST(Visual, MemoryShare) {
    const Snapshot s = snapshotWith({});
    const Snapshot zero = snapshotWith({}, 0);
    // A double, so that the products below are doubles like the priority they fill.
    const double gib = 1024.0 * 1024 * 1024;
    struct Case {
        Finding f;
        const Snapshot* snapshot;
        std::optional<double> share;
    };
    // For "app:" ids the priority is read as bytes and divided by the total: 4 GiB of 16 GiB is
    // 0.25, and 20 GiB would be 1.25 but is capped at 1. With a total of 0, 2 / 1 is capped in the
    // same way. The other ids have no share however large their priority, and a negative or NaN
    // priority gives none either.
    const Case cases[] = {
        {finding("app:x", 20 * gib), &s, 1.0},
        {finding("app:x", 4 * gib), &s, 0.25},
        {finding("app:x", 4 * gib), nullptr, std::nullopt},
        {finding("app:x", 2), &zero, 1.0},  // total 0 divides by 1
        {finding("disk", 4 * gib), &s, std::nullopt},
        {finding("heat", 4 * gib), &s, std::nullopt},
        {finding("cpu:x", 4 * gib), &s, std::nullopt},
        {finding("restart", 0), &s, std::nullopt},
        {finding("app:x", -1), &s, std::nullopt},
        {finding("app:x", std::nan("")), &s, std::nullopt},
    };
    // Exact comparison of doubles works here because 0.25 and 1 are represented exactly.
    for (const auto& c : cases)
        EXPECT_EQ(Visual::memoryShare(c.f, c.snapshot), c.share) << c.f.id << " " << c.f.priority;
}

// Each kind has a symbol, found by the kind's own name only (exact, case-sensitive).
TEST(Symbols, EveryKindHasOneSymbolFoundByItsName) {
    using Symbols::Kind;
    EXPECT_EQ(Symbols::of(Kind::vitals), "gauge.with.dots.needle.50percent");
    EXPECT_EQ(Symbols::of(Kind::history), "chart.xyaxis.line");
    EXPECT_EQ(Symbols::of(Kind::gpuTemperature), "thermometer.medium");
    EXPECT_EQ(Symbols::of(Kind::upload), "arrow.up");
    // Relies on whatToDo being the first kind and gpuTemperature the last, with no gaps in the
    // values; a kind added after gpuTemperature is not covered until the bound moves.
    for (int k = int(Kind::whatToDo); k <= int(Kind::gpuTemperature); ++k)
        EXPECT_FALSE(Symbols::of(Kind(k)).empty()) << k;
    EXPECT_EQ(Symbols::named("diskFree"), Kind::diskFree);
    EXPECT_EQ(Symbols::named("sensors"), Kind::sensors);
    // Titles are not kinds: rewording a title cannot change or drop its symbol.
    EXPECT_EQ(Symbols::named("Measured"), std::nullopt);
    // Wrong case, a trailing space and an empty name each give no kind instead of a near match.
    EXPECT_EQ(Symbols::named("Diskfree"), std::nullopt);
    EXPECT_EQ(Symbols::named("vitals "), std::nullopt);
    EXPECT_EQ(Symbols::named(""), std::nullopt);
}
