// The popover's decisions: sections, featured groups, the scroll height, the footer's texts, the
// cards' action rows and titles, the window's place and pinning, and the keyed lists.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "Corvane/AIPrompt.h"
#include "Quendle/core/Actions.h"
#include "Quendle/core/Demo.h"
#include "Quendle/views/KeyedList.h"
#include "Quendle/app/Pin.h"
#include "Quendle/views/Popover.h"
#include "Quendle/views/Recommendation.h"

using namespace Quendle;
using Corvane::Action;
using Corvane::Diagnosis;
using Corvane::Finding;
using Corvane::Snapshot;
using Section = Popover::Section;

namespace {

// Only the id and the action vary between tests; the title and impact are fixed filler. Without an
// action the finding has no fix to offer, which the action row test relies on.
Finding finding(std::string id, std::optional<Action> action = std::nullopt) {
    Finding f;
    f.id = std::move(id);
    f.title = "Quit Safari";
    f.impact = "2.1 GB";
    f.impactLabel = "frees";
    f.action = std::move(action);
    return f;
}

// The source is left at its default, which the source line test expects to read as built-in rules.
// Tests that need another headline or source set it on the returned copy.
Diagnosis diagnosis(std::vector<Finding> recommendations, std::optional<Finding> restart = std::nullopt) {
    Diagnosis d;
    d.headline = "Out of memory";
    d.recommendations = std::move(recommendations);
    d.restart = std::move(restart);
    return d;
}

// Each key fills the first two constructor arguments, so a group can be found by the same string
// the test passes in.
Snapshot withGroups(std::vector<std::string> keys) {
    Snapshot s;
    for (auto& k : keys) s.groups.emplace_back(k, k, Corvane::GroupKind::app, std::nullopt, 1, 0, 1);
    return s;
}

}  // namespace

// The snapshot gates everything: without one the result is just firstLook, even when a diagnosis,
// a note and open details are given. With one, an absent diagnosis and a diagnosis without
// recommendations give the same list, with nothingToDo in the place of whatToDo. The details flag
// adds vitals, topUsers and extras after the toggle, which itself stays in both states.
TEST(PopoverSections, OrderWithAndWithoutSnapshotDiagnosisAndRecommendations) {
    // A default snapshot is enough, because these cases turn on whether the optional holds a value
    // and not on what the snapshot contains.
    const Snapshot snapshot;
    const std::optional<std::string> note = "Safari quit.";
    const struct {
        const char* name;
        std::optional<Snapshot> snapshot;
        std::optional<Diagnosis> diagnosis;
        std::optional<std::string> note;
        bool details;
        std::vector<Section> expected;
    } cases[] = {
        {"nothing yet", std::nullopt, std::nullopt, std::nullopt, true, {Section::firstLook}},
        {"a diagnosis without a snapshot",
         std::nullopt,
         diagnosis({finding("disk")}),
         note,
         true,
         {Section::firstLook}},
        {"snapshot, no diagnosis",
         snapshot,
         std::nullopt,
         std::nullopt,
         false,
         {Section::gauges, Section::nothingToDo, Section::memoryBar, Section::detailsToggle}},
        {"no recommendation",
         snapshot,
         diagnosis({}),
         std::nullopt,
         false,
         {Section::gauges, Section::nothingToDo, Section::memoryBar, Section::detailsToggle}},
        {"full",
         snapshot,
         diagnosis({finding("app:safari")}, finding("restart")),
         note,
         true,
         {Section::gauges, Section::note, Section::whatToDo, Section::restart, Section::memoryBar,
          Section::detailsToggle, Section::vitals, Section::topUsers, Section::extras}},
        {"full, details hidden",
         snapshot,
         diagnosis({finding("app:safari")}, finding("restart")),
         std::nullopt,
         false,
         {Section::gauges, Section::whatToDo, Section::restart, Section::memoryBar, Section::detailsToggle}},
    };
    // The vectors are compared whole, so a section in the wrong position fails just as a missing
    // one does. The streamed name tells which row of the table broke.
    for (const auto& c : cases)
        EXPECT_EQ(Popover::sections(c.snapshot, c.diagnosis, c.note, c.details), c.expected) << c.name;
}

TEST(PopoverHeadline, CheckingUntilADiagnosisAndUnitsKept) {
    EXPECT_EQ(Popover::headline(std::nullopt), "Checking your Mac");
    auto d = diagnosis({});
    d.headline = "Chrome is using 6.2 GB";
    // The bytes C2 A0 are a no-break space in UTF-8, so a line break can't part the number from
    // its unit. The hex escape ends before the G because G is not a hex digit.
    EXPECT_EQ(Popover::headline(d), "Chrome is using 6.2\xC2\xA0GB");
}

// An id gives a key in one of three ways. "simulators" and "docker" count as they stand, even with
// no snapshot; "app:K" and "cpu:L" lose their prefix and give K and L, whether or not such a group
// exists; and a whole id counts when a group has exactly that key. So "app:K" yields both K and
// "app:K" when a group is keyed "app:K", while "llm:ollama" yields nothing when the group is keyed
// "ollama".
TEST(PopoverFeaturedKeys, GroupsTheRecommendationsSpeakFor) {
    using Keys = std::set<std::string>;
    const auto recs = diagnosis({finding("simulators"), finding("docker"), finding("app:K"), finding("cpu:L")});
    const struct {
        const char* name;
        std::optional<Diagnosis> diagnosis;
        std::optional<Snapshot> snapshot;
        Keys expected;
    } cases[] = {
        {"no diagnosis", std::nullopt, withGroups({"K"}), {}},
        {"prefixes dropped, no snapshot", recs, std::nullopt, {"simulators", "docker", "K", "L"}},
        {"prefixes dropped, groups present",
         recs,
         withGroups({"K", "L", "simulators"}),
         {"simulators", "docker", "K", "L"}},
        {"a whole id that is a group key", recs, withGroups({"app:K"}), {"simulators", "docker", "K", "L", "app:K"}},
        {"id is a group key", diagnosis({finding("llm:ollama")}), withGroups({"llm:ollama"}), {"llm:ollama"}},
        {"id is no group key", diagnosis({finding("llm:ollama")}), withGroups({"ollama"}), {}},
        {"disk and heat", diagnosis({finding("disk"), finding("heat")}), withGroups({"macos"}), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Popover::featuredKeys(c.diagnosis, c.snapshot), c.expected) << c.name;
}

TEST(PopoverScroll, HeightIsTheContentUpToMaxHeightLessTheFooter) {
    // The footer takes 52 points: 680 - 52 = 628, which is less than the 900 of content, so the
    // content scrolls. The next two lines cover content that fits and content that fits exactly.
    EXPECT_DOUBLE_EQ(Popover::scrollHeight(680, 900), 628);
    EXPECT_DOUBLE_EQ(Popover::scrollHeight(680, 300), 300);
    EXPECT_DOUBLE_EQ(Popover::scrollHeight(680, 628), 628);
    // A window lower than the footer keeps the footer whole: no scroll area at all.
    EXPECT_DOUBLE_EQ(Popover::scrollHeight(40, 300), 0);
    // 240 is below the limit of 628, so the constant comes back unchanged; this line therefore
    // also fixes its value at 240.
    EXPECT_DOUBLE_EQ(Popover::scrollHeight(680, Popover::initialContentHeight), 240);
}

TEST(PopoverScroll, AControlTheKeyboardReachesIsScrolledIntoViewWithRoomForItsMark) {
    // A view 400 high, scrolled to 300 over content 1000 high unless a case says otherwise;
    // controls 24 high.
    const struct {
        const char* name;
        // The room kept around a control is 8. A top of 307 needs 307 - 8 = 299, so the view moves
        // up by one; a top of 669 ends at 669 + 24 + 8 = 701, one past the view's end at 700, so
        // it moves down by one. The result is then held between 0 and the content height less 400:
        // a top of 990 asks for 622 and gets 600, and a top of 4 asks for -4 and gets 0.
        double contentY, contentHeight, top;
        double expected;
    } cases[] = {
        {"in view", 300, 1000, 500, 300},
        {"in view with its room, at the top", 300, 1000, 308, 300},
        {"in view with its room, at the bottom", 300, 1000, 668, 300},
        {"its room above cut off", 300, 1000, 307, 299},
        {"its room below cut off", 300, 1000, 669, 301},
        {"above the view", 300, 1000, 100, 92},
        {"below the view", 300, 1000, 900, 532},
        {"at the content's top", 300, 1000, 4, 0},
        {"at the content's bottom", 300, 1000, 990, 600},
        {"content hardly taller than the view", 0, 410, 390, 10},
    };
    // The view height 400 and the control height 24 are passed here for every case, so a new case
    // with other sizes needs its own call.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Popover::scrollToShow(c.contentY, 400, c.contentHeight, c.top, 24), c.expected) << c.name;
}

TEST(PopoverFooter, StatusLineInThePersonsLocale) {
    // 2024-03-05 14:05:30 UTC, in seconds since 2001-01-01.
    const double t = 1709647530.0 - Corvane::kReferenceDateOffset;
    // The zone is passed in explicitly, so the expected times don't depend on the zone of the
    // machine that runs the test.
    const QTimeZone utc = QTimeZone::utc();
    // The copied message wins over both other states: it shows with a check time and, on the next
    // line, without one.
    EXPECT_EQ(Popover::statusLine(true, t, QLocale("de_DE"), utc), "Copied. Paste it into any AI chat.");
    EXPECT_EQ(Popover::statusLine(true, std::nullopt, QLocale("de_DE"), utc), "Copied. Paste it into any AI chat.");
    EXPECT_EQ(Popover::statusLine(false, std::nullopt, QLocale("de_DE"), utc), "Measuring");
    EXPECT_EQ(Popover::statusLine(false, t, QLocale("de_DE"), utc), "Checked at 14:05");
    const QString us = QString::fromStdString(Popover::statusLine(false, t, QLocale("en_US"), utc));
    // Locale data may put a narrow no-break space, U+202F, before PM. Turning it into a plain
    // space lets one expected text match either form.
    EXPECT_EQ(us.simplified().replace(QChar(0x202F), ' '), "Checked at 2:05 PM");
    // Berlin is one hour ahead of UTC in early March, before summer time starts, so 14:05 becomes
    // 15:05. This shows that the zone argument is applied.
    EXPECT_EQ(Popover::statusLine(false, t, QLocale("de_DE"), QTimeZone("Europe/Berlin")), "Checked at 15:05");

    // The short time style has no seconds, also where the locale's own short format has them (the C
    // locale of servers and containers writes "HH:mm:ss").
    const double withSeconds = t + 9;  // 14:05:09
    const struct {
        QLocale locale;
        const char* shown;
    } locales[] = {
        {QLocale::c(), "14:05"},     {QLocale("C"), "14:05"},     {QLocale("en_US"), "2:05 PM"},
        {QLocale("en_GB"), "14:05"}, {QLocale("de_DE"), "14:05"}, {QLocale("fr_FR"), "14:05"},
        {QLocale("ja_JP"), "14:05"},
    };
    for (const auto& c : locales) {
        const QString line = QString::fromStdString(Popover::statusLine(false, withSeconds, c.locale, utc));
        // The whole line is compared, so seconds left at the end by some locale's format would
        // fail here.
        EXPECT_EQ(line.simplified().replace(QChar(0x202F), ' ').toStdString(), std::string("Checked at ") + c.shown)
            << c.locale.name().toStdString();
    }
}

TEST(PopoverFooter, SourceLine) {
    // The text depends on two inputs, the model's state and the source of the diagnosis at hand,
    // so this copy is marked as written by the model while the plain ones keep the default.
    auto model = diagnosis({});
    model.source = Diagnosis::Source::model;
    const auto available = Corvane::ModelState::available();
    // An unavailable model outweighs the diagnosis: its reason opens the line and the advice is
    // credited to the rules, although this diagnosis has the model as its source.
    EXPECT_EQ(Popover::sourceLine(Corvane::ModelState::unavailable("Apple Intelligence is not available."), model),
              "Apple Intelligence is not available. Advice comes from built-in rules.");
    EXPECT_EQ(Popover::sourceLine(available, model),
              "Advice is written on this Mac by Apple Intelligence. Nothing leaves it.");
    EXPECT_EQ(Popover::sourceLine(available, diagnosis({})),
              "Advice comes from built-in rules. Nothing leaves this Mac.");
    // With no diagnosis yet, the line reads as it does for advice from the rules, even though the
    // model is available.
    EXPECT_EQ(Popover::sourceLine(available, std::nullopt),
              "Advice comes from built-in rules. Nothing leaves this Mac.");
}

TEST(PopoverFooter, CopyTextIsTheRequestThenTheReport) {
    const Snapshot& s = Demo::snapshot();
    const auto d = diagnosis({finding("app:safari")});
    // Both a snapshot and a diagnosis are required; with either one absent there is no text at
    // all, not a partial one.
    EXPECT_FALSE(Popover::copyText(std::nullopt, d, Demo::machine()));
    EXPECT_FALSE(Popover::copyText(s, std::nullopt, Demo::machine()));
    const auto text = Popover::copyText(s, d, Demo::machine());
    // An ASSERT and not an EXPECT, because the lines below dereference the optional and must not
    // run when it is empty.
    ASSERT_TRUE(text);
    // The wording is spelled out here while the next check uses the constant, so an edit to
    // copyPreamble has to be repeated in this literal.
    EXPECT_TRUE(
        text->starts_with("My Mac is slow. Here is what Quendle, a Mac app that measures this, found just now. "
                          "Tell me what's going on and what I should do, most useful first. Keep it practical.\n\n"));
    EXPECT_EQ(*text, std::string(Popover::copyPreamble) + Corvane::AIPrompt::report(s, d, Demo::machine()));
    // The popover's text and AIPrompt::full must stay identical, so a change to the preamble or
    // the report on one side alone fails here.
    EXPECT_EQ(*text, Corvane::AIPrompt::full(s, d, Demo::machine()));
}

TEST(RecommendationCard, ActionRowForEveryActionAndState) {
    using Row = Recommendation::Row;
    using State = Monitor::ActionState;
    // An empty optional stands for a card on which nothing has been started; it is the state that
    // gives Row::Fix below.
    const std::optional<State> idle;
    // The order matters: expected[] further down is matched to these entries by index, so a state
    // added here needs its row added there at the same position.
    const std::vector<std::optional<State>> states = {idle, State::confirming(), State::working("Quitting Safari…"),
                                                      State::failed("Safari didn't quit.")};
    // No fix: the state is never consulted.
    for (const auto& state : states) {
        // For a finding without an action the id's prefix picks the row: "cpu:" and "app:" add
        // Activity Monitor to the AI question, and ids such as "heat" or "llm:ollama" get the
        // question alone.
        EXPECT_EQ(Recommendation::actionRow(finding("cpu:chrome"), state), Row::ActivityMonitorAndAskAI);
        EXPECT_EQ(Recommendation::actionRow(finding("app:chrome"), state), Row::ActivityMonitorAndAskAI);
        EXPECT_EQ(Recommendation::actionRow(finding("heat"), state), Row::AskAI);
        EXPECT_EQ(Recommendation::actionRow(finding("llm:ollama"), state), Row::AskAI);
    }
    // With an action present the row follows from the state alone. The id "x" matches no known
    // prefix, and each of the seven actions must give the same four rows.
    const Action actions[] = {
        Action::shutDownSimulators(2),         Action::quitApp(42, "Safari"), Action::unloadOllama("/usr/bin/ollama"),
        Action::stopProcesses({1, 2}, "node"), Action::restartDocker(),       Action::quitDocker(),
        Action::openStorageSettings()};
    const Row expected[] = {Row::Fix, Row::Confirming, Row::Working, Row::Failed};
    for (const auto& action : actions)
        for (size_t i = 0; i < states.size(); ++i)
            EXPECT_EQ(Recommendation::actionRow(finding("x", action), states[i]), expected[i])
                << int(action.kind) << " " << i;
}

TEST(RecommendationCard, ButtonTitlesByAction) {
    using Kind = Action::Kind;
    // The card's button and the confirmation's button have separate texts that may differ in
    // wording or capitals, such as "Close them" against "Close", so a new kind needs an entry in
    // both functions.
    const struct {
        Kind kind;
        const char* fix;
        const char* confirm;
    } cases[] = {
        {Kind::shutDownSimulators, "Shut down", "Shut Down"},
        {Kind::quitApp, "Quit", "Quit"},
        {Kind::unloadOllama, "Unload", "Unload"},
        {Kind::stopProcesses, "Close them", "Close"},
        {Kind::restartDocker, "Restart Docker", "Restart"},
        {Kind::quitDocker, "Quit Docker", "Quit"},
        {Kind::openStorageSettings, "Open Storage Settings", "Open"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Recommendation::fixTitle(c.kind), c.fix);
        EXPECT_EQ(Actions::confirmTitle(c.kind), c.confirm);
    }
}

TEST(RecommendationCard, ImpactLabelShownWithItsFirstCharacterUpperCased) {
    EXPECT_EQ(Recommendation::impactLabelShown("heat"), "Heat");
    EXPECT_EQ(Recommendation::impactLabelShown("frees up"), "Frees up");
    // Only the first character changes; the rest is neither raised nor lowered, so an abbreviation
    // stays whole.
    EXPECT_EQ(Recommendation::impactLabelShown("CPU"), "CPU");
    // The first character takes two bytes in UTF-8, C3 A9, and becomes C3 89. Upper-casing just
    // the first byte would leave it unchanged, so the conversion has to work on characters.
    EXPECT_EQ(Recommendation::impactLabelShown("\xC3\xA9tat"), "\xC3\x89tat");  // état
    EXPECT_EQ(Recommendation::impactLabelShown(""), "");
    auto heat = finding("heat");
    heat.title = "Your Mac is hot";
    heat.impactLabel = "heat";
    heat.impact = "Hot";
    // The spoken title joins title, label and impact, and uses the label as stored: "heat" stays
    // in lower case here although the card shows "Heat".
    EXPECT_EQ(Recommendation::titleAccessibility(heat), "Your Mac is hot, heat Hot");
}

TEST(PopoverPin, TopEdgeFourPointsBelowAReservedTopStrip) {
    // Available area from y = 28 (a 28-point top panel) on a screen starting at 0.
    const struct {
        const char* name;
        // A strip is reserved when the available area starts below the screen's top; where the two
        // are equal, as at 800 and 800, no target is given. The target is the available top plus
        // 4, so 28 gives 32 and 830 gives 834. An offset of 0.4 from the target counts as in
        // place, while an offset of 1 is corrected.
        double windowTop, availableTop, screenTop;
        bool visible;
        std::optional<double> expected;
    } cases[] = {
        {"3 points below", 31, 28, 0, true, 32},
        {"4.4 points below", 32.4, 28, 0, true, std::nullopt},
        {"3.6 points below", 31.6, 28, 0, true, std::nullopt},
        {"overlapping the strip", 10, 28, 0, true, 32},
        {"far below", 300, 28, 0, true, 32},
        {"no reserved strip", 300, 0, 0, true, std::nullopt},
        {"second screen without strip", 900, 800, 800, true, std::nullopt},
        {"second screen with strip", 900, 830, 800, true, 834},
        {"hidden", 300, 28, 0, false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Pin::target(c.windowTop, c.availableTop, c.screenTop, c.visible), c.expected) << c.name;
    // Once placed, the move that follows finds it in place: no loop.
    EXPECT_EQ(Pin::target(*Pin::target(31, 28, 0, true), 28, 0, true), std::nullopt);

    // Of the three combinations checked, a true first argument with a false second one is what
    // turns watching off.
    EXPECT_TRUE(Pin::watches(false, false));
    EXPECT_TRUE(Pin::watches(true, true));
    EXPECT_FALSE(Pin::watches(true, false));
}

TEST(PopoverPin, FirstPlaceUnderTheTrayIconOrTopRight) {
    const QRect available(0, 28, 1280, 772);
    const QSize size(380, 500);
    // Without an icon the window goes to the top right with a margin of 4: x is 1280 - 380 - 4 =
    // 896 and y is 28 + 4 = 32.
    EXPECT_EQ(Pin::place({}, available, size), QPoint(1280 - 380 - 4, 32));
    // The window is centred under the icon. QRect's centre of 1000 to 1023 rounds down to 1011,
    // and half the width is 190, so x is 821. The icon ends at 26, above the area's top, so y
    // comes from the area: 28 + 4.
    EXPECT_EQ(Pin::place(QRect(1000, 2, 24, 24), available, size), QPoint(1011 - 190, 32));
    // Near the right edge the window stays on the screen.
    EXPECT_EQ(Pin::place(QRect(1250, 2, 24, 24), available, size), QPoint(1280 - 380 - 4, 32));
    // A tray icon in a bottom panel: the window opens above it, inside the available area.
    const QRect bottom(0, 0, 1280, 772);
    // The area's bottom decides, not the icon: 772 - 4 - 500 = 268, whereas 4 above the icon's top
    // at 776 would give 272 and eat into the bottom margin.
    EXPECT_EQ(Pin::place(QRect(1000, 776, 24, 24), bottom, size), QPoint(821, 772 - 500 - 4));
}

TEST(PopoverPin, TallestWhereThePlaceLeavesRoom) {
    // A 1024 x 600 screen, a tray icon at the top (no window manager: the whole screen is
    // available), in a bottom panel, and none.
    const QRect screen(0, 0, 1024, 600);
    // The top icon covers rows 1 to 22, so the first free row is 23, and a window below it can
    // start at 27. The bottom icon starts at 577, so a window above it has to end by 573.
    const QRect topIcon(1001, 1, 22, 22), bottomIcon(1001, 577, 22, 22);
    const struct {
        const char* name;
        QRect anchor, available;
        // The sums are left unfolded to show their parts: the area's end, less a margin of 4, less
        // the window's top. For the second screen that is 1824 - 4 - 825 = 995. An area of 20
        // leaves less than nothing, and the result is 0, not a negative height.
        int tallest;
    } cases[] = {
        {"under an icon at the top", topIcon, screen, 600 - 4 - (23 + 4)},
        {"under a reserved top strip", topIcon, QRect(0, 24, 1024, 576), 600 - 4 - (24 + 4)},
        {"above an icon at the bottom", bottomIcon, screen, 577 - 4 - 4},
        {"above a reserved bottom strip", bottomIcon, QRect(0, 0, 1024, 576), 576 - 4 - 4},
        {"no icon", {}, screen, 600 - 8},
        {"second screen", QRect(1030, 801, 20, 20), QRect(1024, 800, 1280, 1024), 1824 - 4 - (821 + 4)},
        {"no room at all", QRect(0, 0, 20, 20), QRect(0, 0, 100, 20), 0},
    };
    for (const auto& c : cases) {
        const int tallest = Pin::tallest(c.anchor, c.available);
        // tallest() and place() have to agree on margins and on the side of the icon; using the
        // height from one in the other catches a change made to just one of them.
        EXPECT_EQ(tallest, c.tallest) << c.name;
        // A window of that height where place() puts it lies inside the area and beside the icon.
        const QPoint at = Pin::place(c.anchor, c.available, QSize(380, tallest));
        if (tallest > 0) {
            EXPECT_GE(at.y(), c.available.top() + 4) << c.name;
            // The end is taken as top plus height because QRect::bottom() is the last row inside,
            // one less than the edge.
            EXPECT_LE(at.y() + tallest, c.available.top() + c.available.height() - 4) << c.name;
            if (!c.anchor.isEmpty()) {
                EXPECT_TRUE(at.y() > c.anchor.bottom() || at.y() + tallest < c.anchor.top()) << c.name;
            }
        }
    }
    EXPECT_FALSE(Pin::opensAbove(topIcon, screen));
    EXPECT_TRUE(Pin::opensAbove(bottomIcon, screen));
    // An empty anchor counts as no icon, and the window then opens from the top, as in the first
    // case of place().
    EXPECT_FALSE(Pin::opensAbove({}, screen));
}

// The frame is shifted, never resized. A bottom at 200 + 500 = 700 is 100 too low, so y becomes
// 100. When the frame is taller than the area both edges can't fit, and the top wins: 600 - 705
// would give -105, but y stays at 0, which keeps the title bar on the screen.
TEST(PopoverPin, AFrameIsMovedInsideTheArea) {
    const QRect area(0, 0, 1024, 600);
    const struct {
        const char* name;
        QRect frame;
        QPoint expected;
    } cases[] = {
        {"inside", QRect(100, 50, 382, 500), QPoint(100, 50)},
        {"title bar above the screen", QRect(639, -16, 382, 589), QPoint(639, 0)},
        {"bottom below the screen", QRect(100, 200, 382, 500), QPoint(100, 100)},
        {"right of the screen", QRect(900, 10, 382, 500), QPoint(1024 - 382, 10)},
        {"left of the screen", QRect(-30, 10, 382, 500), QPoint(0, 10)},
        {"taller than the screen", QRect(100, 40, 382, 705), QPoint(100, 0)},
    };
    for (const auto& c : cases) EXPECT_EQ(Pin::inside(c.frame, area), c.expected) << c.name;
}

TEST(KeyedListModel, ChangesRowsInPlaceSoDelegatesSurvive) {
    KeyedList list;
    list.setKeys({"a", "b", "c"});
    // The spies are made after the first setKeys, so filling the list isn't counted. Their counts
    // add up over the rest of the test.
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&list, &QAbstractItemModel::rowsMoved);

    // Setting equal keys must emit no row signals at all, so a refresh that changes nothing leaves
    // a view's delegates alone.
    list.setKeys({"a", "b", "c"});
    EXPECT_EQ(inserted.count() + removed.count() + moved.count(), 0);

    // One key goes and one arrives, so b is removed and d inserted, with one signal each; a and c
    // keep their rows.
    list.setKeys({"a", "c", "d"});
    EXPECT_EQ(list.keys(), QStringList({"a", "c", "d"}));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 1);

    // The last row goes to the front. This has to be reported as a single move of d, not as a and
    // c each moving back.
    list.setKeys({"d", "a", "c"});
    EXPECT_EQ(list.keys(), QStringList({"d", "a", "c"}));
    EXPECT_EQ(moved.count(), 1);

    list.setKeys({});
    EXPECT_EQ(list.count(), 0);
    // Emptying the list must not reset the model either, since a reset makes a view drop and
    // rebuild its delegates. The zero covers each change made since the spy was created.
    EXPECT_EQ(resets.count(), 0);
}
