// The developer modes run in this process against monitors on fixed measurements: the action
// test's printed lines through the real fix flow, the debug text of fix states, and the
// menu-bar shots' files.
#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QImage>
#include <QTemporaryDir>

#include <future>
#include <mutex>
#include <sstream>

#include "Corvane/Rules.h"
#include "Quendle/core/Demo.h"
#include "Quendle/core/Actions.h"
#include "Quendle/app/Monitor.h"
#include "Quendle/dev/DevModes.h"
#include "Quendle/app/DevModeHooks.h"
#include "Quendle/app/Later.h"
#include "Quendle/dev/Previews.h"
#include "tests/dev/DevSupport.h"

namespace {

using namespace Quendle;
using Corvane::Health;

// Registered while the program's globals are being set up, so its SetUp has run before the first
// test builds a monitor or opens QSettings. GoogleTest takes ownership of the pointer and deletes
// it; the variable exists for its initialiser.
[[maybe_unused]] testing::Environment* const settings =
    testing::AddGlobalTestEnvironment(new DevSupport::IsolatedSettings);

// Collects printed lines and tells a listener about each one as it comes.
class Lines : public std::stringbuf {
public:
    // Called from inside the flush, when the line is already in `lines`, so a listener acts before
    // the printing code goes on to its next statement. May be left empty.
    std::function<void(const std::string&)> onLine;
    std::vector<std::string> lines;

protected:
    // Flushing the stream leads here, so lines are collected at a flush and not at each newline:
    // text that is written but not flushed is missing from `lines`. One flush may bring several
    // lines, hence the loop.
    int sync() override {
        std::string text = str();
        std::size_t at;
        while ((at = text.find('\n')) != std::string::npos) {
            lines.push_back(text.substr(0, at));
            if (onLine) onLine(lines.back());
            text.erase(0, at + 1);
        }
        // Stores what remains after the reported lines are cut off; otherwise the next flush would
        // find and report them a second time.
        str(text);
        return 0;
    }
};

// Records the status that a mode ends with. An empty `status` means that the mode has not
// finished, which differs from finishing with 0. The callback holds `this`, so the object must
// outlive the run and stay where it is.
struct Ending {
    std::optional<int> status;
    DevModes::Finish finish(std::function<void()> done) {
        return [this, done](int s) {
            // The status goes in first because `done` may end the event loop, after which the test
            // reads it.
            status = s;
            done();
        };
    }
};

Monitor::Dependencies demoDependencies() {
    Monitor::Dependencies d;
    d.arguments = {"quendle", "--demo"};
    return d;
}

// A machine with two booted simulators, whose fix is the test's to answer.
Monitor::Dependencies simulatorDependencies(std::function<Monitor::Outcome()> fix) {
    Monitor::Dependencies d;
    d.arguments = {"quendle"};
    d.sample = [](Corvane::PID) {
        Corvane::Snapshot s = Quendle::Demo::snapshot();
        s.simulators = {{"iPhone 16", "U1", "iOS 18"}, {"iPad Air", "U2", "iOS 18"}};
        // 3ull << 30 is 3221225472 bytes, or 3 GiB, the "frees 3 GB" of the card; the shift needs
        // the wide type because the result does not fit a 32-bit int.
        s.groups.push_back(Corvane::AppGroup("simulators", "Simulators", Corvane::GroupKind::simulators, std::nullopt,
                                             3ull << 30, 0.02, 12));
        return s;
    };
    d.modelState = [] { return Corvane::ModelState::unavailable("None here."); };
    d.readNet = [] { return Corvane::NetCounters{}; };
    d.readSensors = [] { return Corvane::SensorReading{}; };
    d.performAction = [fix](const Corvane::Action&) { return fix(); };
    return d;
}

// Runs one action test to its end and returns the lines it printed. A caller that must react while
// it runs passes its own `buffer` with `onLine` set; otherwise a local one collects them.
std::vector<std::string> act(Monitor& monitor, std::vector<std::string> args, Ending& ending, Lines* buffer = nullptr) {
    Lines local;
    Lines& lines = buffer ? *buffer : local;
    std::ostream out(&lines);
    EXPECT_TRUE(DevSupport::wait([&](auto done) { DevModes::actTest(monitor, args, 1, out, ending.finish(done)); }));
    return lines.lines;
}

// The library, loaded, serves every developer flag of the table and no other.
TEST(DevModes, EveryDeveloperFlagHasItsHook) {
    EXPECT_EQ(Quendle::DevModeHooks::Hooks::shared().problem(), std::nullopt);
}

TEST(ActTest, NoMatchingCardEndsWithStatus1) {
    Monitor monitor(demoDependencies());
    const std::string headline = "No matching card. Headline: " + Corvane::Rules::diagnose(Demo::snapshot()).headline;
    const std::vector<std::vector<std::string>> cases = {
        {"quendle", "--act", "simulators", "--demo"},  // the demo has no booted simulator
        {"quendle", "--act", "quit"},                  // no bundle identifier after "quit"
        {"quendle", "--act", "quit", "org.example.NotRunning"},
        {"quendle", "--act", "everything"},
    };
    for (const auto& args : cases) {
        // A new record for each case; a status left from an earlier one would satisfy the check
        // below even if this run set none.
        Ending ending;
        EXPECT_EQ(act(monitor, args, ending), std::vector<std::string>{headline}) << testing::PrintToString(args);
        EXPECT_EQ(ending.status, 1);
    }
}

TEST(ActTest, RunsTheFixThroughTheFixFlowAndPrintsEachState) {
    // Holds the fix back until "After confirm" has been printed. Without it the fix could finish
    // first, and that line would show a later state than `working`. The future is shared because
    // std::function needs a copyable closure, and a plain std::future can't be copied.
    std::promise<void> release;
    auto released = release.get_future().share();
    Monitor monitor(simulatorDependencies([released] {
        released.wait();
        return Monitor::Outcome{true, "Shut down 2 simulators."};
    }));
    Lines lines;
    lines.onLine = [&](const std::string& line) {
        // rfind with position 0 tests for a prefix. Such a line may come just once, as a second
        // set_value on the same promise throws.
        if (line.rfind("After confirm: ", 0) == 0) release.set_value();
    };
    Ending ending;
    const auto printed = act(monitor, {"quendle", "--act", "simulators"}, ending, &lines);
    ASSERT_EQ(printed.size(), 6u) << testing::PrintToString(printed);
    EXPECT_EQ(printed[0], "Card: Shut down 2 simulators (frees 3 GB)");
    EXPECT_EQ(printed[1], "After ask: Optional(Quendle.Monitor.ActionState.confirming)");
    EXPECT_EQ(printed[2], "Question: " + Actions::confirmQuestion(Corvane::Action::shutDownSimulators(2)));
    EXPECT_EQ(printed[3], "After confirm: Optional(Quendle.Monitor.ActionState.working(\"" +
                              Actions::progressText(Corvane::Action::shutDownSimulators(2)) + "\"))");
    // Compared by its beginning alone, so whatever follows the outcome's message on this line is
    // left open.
    EXPECT_EQ(printed[4].rfind("Result: Shut down 2 simulators.", 0), 0u) << printed[4];
    EXPECT_EQ(printed[5], "Headline now: " + monitor.diagnosis()->headline);
    EXPECT_EQ(ending.status, 0);
}

TEST(ActTest, FailedFixPrintsItsStateAndStillEndsWith0) {
    Monitor monitor(simulatorDependencies([] {
        return Monitor::Outcome{false, "Couldn't shut down the simulators."};
    }));
    Ending ending;
    const auto printed = act(monitor, {"quendle", "--act", "simulators"}, ending);
    ASSERT_GE(printed.size(), 2u);
    EXPECT_EQ(printed[printed.size() - 2],
              "Result: Optional(Quendle.Monitor.ActionState.failed(\"Couldn\\'t shut down the simulators.\"))");
    // The status says that the card was found and the flow ran through, not that the fix worked; a
    // card that isn't found gives 1.
    EXPECT_EQ(ending.status, 0);
}

TEST(ActionStateText, DebugFormOfTheOptionalState) {
    using S = Monitor::ActionState;
    // The message is shown as an escaped literal: in the last case each inner quote gains a
    // backslash and the newline becomes a backslash and an n, while the ellipsis in the case
    // before stays as it is.
    const std::pair<std::optional<S>, std::string> cases[] = {
        {std::nullopt, "nil"},
        {S::confirming(), "Optional(Quendle.Monitor.ActionState.confirming)"},
        {S::working("Quitting Mail…"), "Optional(Quendle.Monitor.ActionState.working(\"Quitting Mail…\"))"},
        {S::failed("Say \"no\"\n"), "Optional(Quendle.Monitor.ActionState.failed(\"Say \\\"no\\\"\\n\"))"},
    };
    for (const auto& [state, text] : cases) EXPECT_EQ(DevModes::actionStateText(state), text);
}

// The colour of the glyph in a strip: the commonest opaque colour that is not a grey (everything
// else in the strip is white); white when there is none.
QColor glyphColour(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Half-transparent edge pixels are mixtures and are left out. The spread between the
            // strongest and the weakest channel tells colour from grey: FF9F0A gives 255 - 10 =
            // 245 and counts, white gives 0 and doesn't.
            if (c.alpha() == 255 &&
                std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 40)
                ++counts[image.pixel(x, y)];
        }
    QRgb best = qRgb(255, 255, 255);
    int most = 0;
    for (auto [rgb, n] : counts)
        if (n > most) best = rgb, most = n;
    return QColor::fromRgba(best);
}

TEST(MenuBarShots, ThreeStripsAtTwicePointSizeWithTheirGlyphColours) {
    QTemporaryDir dir;
    Ending ending;
    ASSERT_TRUE(DevSupport::wait([&](auto done) { DevModes::menubarShots(dir.path(), ending.finish(done)); }));
    EXPECT_EQ(ending.status, 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{"menubar-busy.png", "menubar-calm.png", "menubar-struggling.png"}));

    const std::pair<const char*, QColor> expected[] = {
        {"menubar-calm.png", QColor(Qt::white)},
        {"menubar-busy.png", QColor(0xFF, 0x9F, 0x0A)},
        {"menubar-struggling.png", QColor(0xFF, 0x45, 0x3A)},
    };
    for (const auto& [name, colour] : expected) {
        const QImage image = QImage(dir.filePath(name)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_EQ(image.height(), 68) << name;  // 34 points high
        EXPECT_EQ(image.width() % 2, 0) << name;
        EXPECT_GT(image.width(), 2 * (36 + 3 * 18 + 34)) << name;  // padding, spacing and the glyph's box at least
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << name;      // no background of its own
        EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1).alpha(), 0) << name;
        EXPECT_EQ(glyphColour(image), colour) << name;
    }
}

TEST(MenuBarShots, MissingFolderWritesNothingAndStillEnds) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("absent");
    Ending ending;
    ASSERT_TRUE(DevSupport::wait([&](auto done) { DevModes::menubarShots(missing, ending.finish(done)); }));
    EXPECT_EQ(ending.status, 0);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(Previews, TemplateIconTakesTheBarsInk) {
    // The second argument chooses the dark bar. Calm on the light bar gives black ink and no
    // verdict on the dark one gives white, while busy has a colour of its own.
    const auto calmLight = Previews::previewLook(Health::calm, false);
    EXPECT_EQ(calmLight.glyph, QColor(Qt::black));
    EXPECT_EQ(Previews::previewLook(std::nullopt, true).glyph, QColor(Qt::white));
    EXPECT_EQ(Previews::previewLook(Health::busy, false).glyph, QColor(0xFF, 0x9F, 0x0A));
    EXPECT_DOUBLE_EQ(Previews::previewLook(Health::struggling, true).level, 0.84);
    EXPECT_EQ(Previews::previewLook(Health::busy, true).bar, QColor::fromRgbF(0.12f, 0.12f, 0.12f));
    EXPECT_EQ(calmLight.bar, QColor::fromRgbF(0.93f, 0.93f, 0.93f));
}

}  // namespace

namespace {

// Waits until the demo monitor has its first verdict.
void firstVerdict(Quendle::Monitor& monitor) {
    DevSupport::wait([&](auto done) {
        // Having a verdict is not enough: the monitor must also have stopped refreshing, so that
        // the pictures are taken of a settled state.
        Quendle::Later::until(
            0.05, [&] { return monitor.diagnosis() && !monitor.isRefreshing(); }, done);
    });
}

TEST(Snapshot, SevenPicturesOfTheDemoAndTheDetailsSwitchPutBack) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("a/b/pictures");  // missing parents are made
    // Stored before the monitor is built, in the folder set by IsolatedSettings. Starting from
    // false lets the check at the end tell whether the run, which needs the details shown for
    // full.png, switched them off again.
    QSettings("Quendle", "Quendle").setValue("showDetails", false);
    Monitor monitor(demoDependencies());
    firstVerdict(monitor);
    Ending ending;
    ASSERT_TRUE(DevSupport::wait([&](auto done) { DevModes::snapshot(monitor, folder, ending.finish(done)); }));
    EXPECT_EQ(ending.status, 0);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{"confirm.png", "dark.png", "full.png", "light.png", "menubar-dark.png", "menubar-light.png",
                           "natural.png"}));
    for (const char* name : {"light.png", "dark.png", "full.png", "confirm.png", "natural.png"}) {
        const QImage image(QDir(folder).filePath(name));
        EXPECT_EQ(image.width(), 760) << name;
        EXPECT_GT(image.height(), 400) << name;
        EXPECT_EQ(image.height() % 2, 0) << name;
    }
    const QImage normal(QDir(folder).filePath("light.png"));
    const QImage full(QDir(folder).filePath("full.png"));
    EXPECT_GT(full.height(), normal.height());  // the details are shown
    EXPECT_LE(normal.height(), 2 * 680);
    for (const char* name : {"menubar-light.png", "menubar-dark.png"}) {
        const QImage image(QDir(folder).filePath(name));
        EXPECT_EQ(image.height(), 52) << name;  // 26 points
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 255) << name;
    }
    // These greys are the bars of previewLook: 0.12 * 255 = 30.6 gives 31, and 0.93 * 255 = 237.15
    // gives 237. The pixel lies near the corner, where the bar itself shows.
    EXPECT_EQ(QImage(QDir(folder).filePath("menubar-dark.png")).pixelColor(1, 1), QColor(31, 31, 31));
    EXPECT_EQ(QImage(QDir(folder).filePath("menubar-light.png")).pixelColor(1, 1), QColor(237, 237, 237));
    EXPECT_FALSE(QSettings("Quendle", "Quendle").value("showDetails").toBool());
    EXPECT_TRUE(monitor.actionStates().empty());  // the confirming card is put back
}

}  // namespace
