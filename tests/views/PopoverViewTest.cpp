// The popover loaded with a monitor in the demo state: what it shows, its sizes, the fix flow through
// the cards, the clipboard texts and the fonts.
#include <QAbstractItemModelTester>
#include <QAnimationDriver>
#include <QClipboard>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QQuickItem>
#include <QRawFont>
#include <QTest>
#include <QTimer>

#include <future>

#include <gtest/gtest.h>

#include "Corvane/AIPrompt.h"
#include "DemoPopover.h"
#include "Quendle/app/Later.h"
#include "Quendle/core/Actions.h"
#include "Quendle/views/Defaults.h"
#include "Quendle/views/Glyphs.h"
#include "Quendle/views/Popover.h"
#include "Quendle/views/Recommendation.h"
#include "Quendle/views/PopoverModel.h"
#include "Support.h"

using ViewTest::byName;
using ViewTest::byText;
using ViewTest::shown;

namespace {

// The monitor goes in as a plain pointer, so callers declare it before the view and it is
// destroyed after it. The default maxHeight of 680 is the figure the size test counts with.
std::unique_ptr<QQuickView> popover(Quendle::Monitor* monitor, double maxHeight = 680) {
    return ViewTest::show("PopoverView",
                          {{"monitor", QVariant::fromValue<QObject*>(monitor)}, {"maxHeight", maxHeight}});
}

// Runs the confirmation timers by hand.
struct ManualTimers {
    // Actions in the order they were scheduled. Firing one leaves it in the list, so an index
    // keeps its meaning and the size counts everything scheduled so far.
    std::vector<std::function<void()>> pending;
    ManualTimers() {
        // The delay and the context object are dropped: an action runs when a test fires it,
        // however long the test takes. The lambda holds this object's address, so the object has
        // to stay where it is while the scheduler is in place.
        Quendle::Later::scheduler() = [this](int, QObject*, std::function<void()> action) {
            pending.push_back(std::move(action));
        };
    }
    // The scheduler is shared beyond this object and would go on calling into it after its end, so
    // the real one is put back here. It puts back the precise scheduler, not whichever was set
    // before, so use one ManualTimers at a time.
    ~ManualTimers() { Quendle::Later::scheduler() = &Quendle::Later::precise; }
    // An index that was not scheduled makes at() throw, which fails the test instead of calling
    // past the end of the list.
    void fire(size_t i) { pending.at(i)(); }
};

// The names come out in tree order, parents before children, so a test can compare the order of
// the sections as well as their presence.
QStringList sectionNames(QQuickItem* root) {
    QStringList out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        // isVisible() also takes hidden ancestors into account, so a section inside a hidden item
        // is left out. The prefix has 8 characters: "section:gauges" gives "gauges".
        if (item->objectName().startsWith("section:") && item->isVisible()) out << item->objectName().mid(8);
        for (auto* c : item->childItems()) walk(c);
    };
    walk(root);
    return out;
}

}  // namespace

TEST(PopoverView, FirstLookThenTheDemoVerdict) {
    // Declared before the view is loaded, so that messages from the loading are caught too.
    ViewTest::Warnings warnings;
    // With false the monitor starts without a verdict; the refresh() further down brings it, and
    // the popover has to change in place.
    ViewTest::DemoMonitor demo(false);
    auto view = popover(demo.monitor.get());
    ASSERT_TRUE(view->rootObject()) << view->errors().value(0).toString().toStdString();
    auto* root = view->rootObject();

    EXPECT_TRUE(byText(root, "Checking your Mac"));
    EXPECT_TRUE(byText(root, "Taking a first look. This takes a second."));
    EXPECT_EQ(byName(root, "statusLine")->property("text").toString().toStdString(), "Measuring");
    EXPECT_EQ(root->width(), 380);
    // Only the growth is compared, since the exact height depends on the content the demo brings.
    const double before = root->height();

    ASSERT_TRUE(demo.refresh());
    ViewTest::waitFor([] { return false; }, 300);  // the headline's fade

    EXPECT_FALSE(byText(root, "Taking a first look. This takes a second."));
    EXPECT_TRUE(byText(root, QString::fromStdString(Quendle::Popover::headline(demo.monitor->diagnosis()))));
    EXPECT_TRUE(byText(root, "What to do"));
    EXPECT_GT(root->height(), before);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join("\n").toStdString();
}

namespace {

// A loaded popover on a monitor that already has its verdict. The members are destroyed in reverse
// order, so the view goes before the monitor it shows and before the warnings collector; keep the
// order when adding members.
struct DemoView : ::testing::Test {
    ViewTest::Warnings warnings;
    ViewTest::DemoMonitor demo;
    std::unique_ptr<QQuickView> view;
    QQuickItem* root = nullptr;

    void SetUp() override {
        view = popover(demo.monitor.get());
        root = view->rootObject();
        // A failed assertion here makes GoogleTest skip the test's body, so the tests can use root
        // without checking it again.
        ASSERT_TRUE(root);
        settle();
    }
    void TearDown() override {
        // This runs while the view still exists, so it covers warnings from loading and from the
        // test itself, not those from taking the view down.
        EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join("\n").toStdString();
    }
    void settle(int ms = 50) {
        // The condition never holds, so the wait runs to its time limit. Use it where there is no
        // state to wait for, and waitFor with a real condition elsewhere.
        ViewTest::waitFor([] { return false; }, ms);
    }
    // The first recommendation with a fix, or the first without one. The reference points into the
    // monitor's diagnosis, so don't use it after that diagnosis has been replaced.
    const Corvane::Finding& firstWith(bool action) {
        for (const auto& f : demo.monitor->diagnosis()->recommendations)
            if (f.action.has_value() == action) return f;
        // A reference can't be null, so a demo without such a finding ends the test with an
        // exception, which GoogleTest reports as a failure.
        throw std::runtime_error("no such finding in the demo");
    }
    QQuickItem* card(const Corvane::Finding& f) { return byName(root, QString::fromStdString("card:" + f.id)); }
    // Scrolls the popover so that the item is on screen, as a person would before clicking it.
    QQuickItem* reveal(QQuickItem* item) {
        auto* scroll = byName(root, "scroll");
        auto* content = scroll->property("contentItem").value<QQuickItem*>();
        // Mapped to the content and not to the window, so the result is the same wherever the
        // popover is scrolled at the moment.
        const double top = item->mapToItem(content, QPointF(0, 0)).y();
        const double most = scroll->property("contentHeight").toDouble() - scroll->height();
        // Leaves 16 points above the item where the content allows it. With a scroll area of 628,
        // content of 900 and an item at 500, the wish is 484 but the most is 272, so 272 is set.
        // The inner max keeps the upper bound from falling below 0 when the content is shorter
        // than the area, which std::clamp does not allow.
        scroll->setProperty("contentY", std::clamp(top - 16, 0.0, std::max(most, 0.0)));
        settle();
        return item;
    }
    // A null item gives null, so a lookup in a card that isn't there fails the test's check
    // instead of crashing it.
    QQuickItem* in(QQuickItem* item, const char* name) { return item ? byName(item, name) : nullptr; }
};

}  // namespace

TEST_F(DemoView, ShowsTheVerdictInTheSectionOrderAtTheRightSize) {
    const auto& d = *demo.monitor->diagnosis();
    EXPECT_TRUE(byText(root, QString::fromStdString(Quendle::Popover::headline(d))));
    EXPECT_TRUE(shown(byText(root, "What to do")));
    for (const auto& f : d.recommendations) {
        auto* c = card(f);
        ASSERT_TRUE(c) << f.id;
        EXPECT_TRUE(byText(c, QString::fromStdString(f.title))) << f.id;
        EXPECT_EQ(c->width(), 380 - 32);
        // Findings whose id starts with one of these prefixes offer Activity Monitor when they
        // have no fix. A card therefore has the fix button, the Activity Monitor button or
        // neither, but not both, and Ask AI in each case.
        const bool aboutAGroup = f.id.starts_with("app:") || f.id.starts_with("cpu:");
        EXPECT_EQ(in(c, "fixButton") != nullptr, f.action.has_value()) << f.id;
        EXPECT_EQ(in(c, "openActivityMonitor") != nullptr, !f.action && aboutAGroup) << f.id;
        EXPECT_TRUE(in(c, "askAI")) << f.id;
    }
    QStringList expected = {"gauges", "whatToDo"};
    // The restart section depends on the diagnosis, so the expected list is built from it, in the
    // order the sections stand on screen.
    if (d.restart) {
        expected << "restart";
        EXPECT_TRUE(byText(byName(root, "restartCard"), "In swap"));
        EXPECT_TRUE(byText(byName(root, "restartCard"), QString::fromStdString(d.restart->title)));
    }
    expected << "memoryBar"
             << "detailsToggle";
    EXPECT_EQ(sectionNames(root), expected);

    // The demo content is taller than the popover may grow: the scroll area takes 680 - 52.
    auto* scroll = byName(root, "scroll");
    EXPECT_GT(scroll->property("contentHeight").toDouble(), 628);
    EXPECT_DOUBLE_EQ(scroll->height(), 628);
    EXPECT_DOUBLE_EQ(root->height(), 680);
    EXPECT_EQ(view->height(), 680);
    // The footer item itself is one point lower than the constant; the remaining point lies
    // between it and the scroll area.
    EXPECT_DOUBLE_EQ(byName(root, "footer")->height() + 1, Quendle::Popover::footerHeight);
}

TEST_F(DemoView, TextAndSymbolFontsResolve) {
    auto* headline = byName(root, "headline");
    const QFont text = headline->property("font").value<QFont>();
    // QFont::family() gives only the name asked for. QFontInfo gives the font that was found, so a
    // silent fallback to another font shows here.
    EXPECT_EQ(QFontInfo(text).family(), "Inter");
    EXPECT_TRUE(QRawFont::fromFont(text).supportsCharacter(QChar('G')));
    EXPECT_EQ(text.pixelSize(), 17);

    int symbols = 0;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        // The class behind Text is private to Qt Quick, so it is recognised by its name.
        if (item->inherits("QQuickText") && item->isVisible()) {
            const QFont font = item->property("font").value<QFont>();
            if (font.family() == "Material Icons") {
                ++symbols;
                const QString glyph = item->property("text").toString();
                EXPECT_EQ(QFontInfo(font).family(), "Material Icons");
                // A symbol is a single UTF-16 unit. This stops before at(0) is called on an empty
                // text; the assertion leaves only this call of the lambda, and the walk goes on
                // with the other items.
                ASSERT_EQ(glyph.size(), 1);
                EXPECT_TRUE(QRawFont::fromFont(font).supportsCharacter(glyph.at(0))) << int(glyph.at(0).unicode());
            } else if (!item->property("text").toString().isEmpty()) {
                EXPECT_EQ(QFontInfo(font).family(), "Inter") << item->property("text").toString().toStdString();
            }
        }
        for (auto* c : item->childItems()) walk(c);
    };
    walk(root);
    EXPECT_GE(symbols, 5);  // section label, footer buttons, Ask AI
}

TEST_F(DemoView, FixButtonAsksEscapeCancelsReturnConfirmsThenWorkingAndFailed) {
    const auto& f = firstWith(true);
    // Set before the fix is confirmed, so that the first run ends as failed with this message.
    demo.outcome = {false, "Safari didn't quit."};
    auto* c = card(f);
    ASSERT_TRUE(c);

    ViewTest::click(*view, in(c, "fixButton"));
    ASSERT_TRUE(ViewTest::waitFor([&] { return in(c, "confirmingRow"); }));
    EXPECT_TRUE(byText(c, QString::fromStdString(Quendle::Actions::confirmQuestion(*f.action))));
    EXPECT_TRUE(byText(c, "Cancel"));
    EXPECT_TRUE(byText(c, QString::fromStdString(Quendle::Actions::confirmTitle(f.action->kind))));
    EXPECT_FALSE(in(c, "askAI"));

    QTest::keyClick(view.get(), Qt::Key_Escape);
    ASSERT_TRUE(ViewTest::waitFor([&] { return in(c, "fixButton"); }));
    EXPECT_FALSE(in(c, "confirmingRow"));
    // Cancelling removes the card's entry altogether and doesn't leave an idle state behind.
    EXPECT_TRUE(demo.monitor->actionStates().empty());
    // The answered question fades out and moves up in place, then is gone.
    ASSERT_TRUE(ViewTest::waitFor([&] { return in(c, "leavingConfirmingRow"); }));
    auto* leaving = in(c, "leavingConfirmingRow");
    EXPECT_TRUE(byText(leaving, QString::fromStdString(Quendle::Actions::confirmQuestion(*f.action))));
    EXPECT_TRUE(byText(leaving, QString::fromStdString(Quendle::Actions::confirmTitle(f.action->kind))));
    ASSERT_TRUE(ViewTest::waitFor([&] { return !in(c, "leavingConfirmingRow"); }));

    ViewTest::click(*view, in(c, "fixButton"));
    ASSERT_TRUE(ViewTest::waitFor([&] { return in(c, "confirmingRow"); }));
    std::promise<void> answer;
    // The fix is held until the promise is answered, so the working row stays up for the checks
    // below however fast the machine is.
    demo.fixGate = answer.get_future().share();
    QTest::keyClick(view.get(), Qt::Key_Return);
    ASSERT_TRUE(ViewTest::waitFor([&] { return in(c, "workingRow"); }));
    EXPECT_TRUE(byText(c, QString::fromStdString(Quendle::Actions::progressText(*f.action))));
    // Lets the held fix end. A shared future stays ready once it is set, so the second attempt
    // further down isn't held by this gate.
    answer.set_value();
    ASSERT_TRUE(ViewTest::waitFor([&] { return in(c, "failedRow"); }));
    EXPECT_TRUE(byText(c, "Safari didn't quit."));
    EXPECT_EQ(byText(c, "Safari didn't quit.")->property("color").value<QColor>(), QColor(0xFF, 0x45, 0x3A));
    EXPECT_TRUE(byText(c, "Try again"));

    // Try again asks again; this time the fix succeeds and its outcome shows as the note.
    settle(300);  // the row's spring
    ViewTest::click(*view, in(c, "tryAgain"));
    ASSERT_TRUE(ViewTest::waitFor([&] { return in(c, "confirmingRow"); }));
    // Changed after the question is asked but before it is confirmed: the fix starts with the
    // confirmation, so this is the outcome it gives.
    demo.outcome = {true, "Safari quit. About 2.1 GB is free again."};
    settle(300);
    ViewTest::click(*view, in(c, "confirmButton"));
    // Searched from the root, because a successful fix reports in the note section and not in the
    // card.
    ASSERT_TRUE(ViewTest::waitFor([&] { return byText(root, "Safari quit. About 2.1 GB is free again."); }));
    EXPECT_TRUE(sectionNames(root).contains("note"));
}

TEST_F(DemoView, WorkingRowShowsTheProgressAndNoButtons) {
    const auto& f = firstWith(true);
    // The states are taken as a copy, changed for one finding and set again, so the row is reached
    // without running a fix and stays as long as the test needs it.
    auto states = demo.monitor->actionStates();
    states[f.id] = Quendle::Monitor::ActionState::working("Quitting Safari…");
    demo.monitor->setActionStates(states);
    auto* c = card(f);
    ASSERT_TRUE(ViewTest::waitFor([&] { return in(c, "workingRow"); }));
    EXPECT_TRUE(byText(c, "Quitting Safari…"));
    EXPECT_FALSE(in(c, "fixButton"));
    EXPECT_FALSE(in(c, "askAI"));
    EXPECT_FALSE(in(c, "cancelButton"));
}

TEST_F(DemoView, CopyForAIPutsTheRequestAndReportOnTheClipboard) {
    // Keeps the confirmation up until the test ends it, so the checks below don't race with its
    // three seconds.
    ManualTimers timers;
    // Puts a known other text there first, so a report left by an earlier test can't make this one
    // pass.
    QGuiApplication::clipboard()->setText("something else");
    auto* copy = byName(root, "copyForAI");
    ASSERT_TRUE(copy->isEnabled());
    ViewTest::click(*view, copy);
    settle();
    // Built with the same function and the same inputs the popover has, so this checks that the
    // button copies the right thing, not how the report is worded.
    const auto expected = Quendle::Popover::copyText(demo.monitor->snapshot(), demo.monitor->diagnosis(),
                                                     Quendle::Monitor::machine(demo.monitor->arguments()));
    ASSERT_TRUE(expected);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), *expected);
    EXPECT_EQ(byName(root, "statusLine")->property("text").toString().toStdString(),
              "Copied. Paste it into any AI chat.");
    EXPECT_EQ(copy->property("symbol").toString(), "checkmark");

    // A second copy a moment later: the first click's three seconds end the confirmation.
    ViewTest::click(*view, copy);
    settle();
    // The list keeps what was fired and what was not, so two clicks make two entries, the first
    // click's at index 0.
    ASSERT_EQ(timers.pending.size(), 2u);
    timers.fire(0);
    settle();
    EXPECT_TRUE(byName(root, "statusLine")->property("text").toString().startsWith("Checked at "));
    EXPECT_EQ(copy->property("symbol").toString(), "sparkles");
    // The second click's timer comes when the confirmation is already over and must change
    // nothing.
    timers.fire(1);
    settle();
    EXPECT_EQ(copy->property("symbol").toString(), "sparkles");
}

TEST_F(DemoView, AskAICopiesTheQuestionAboutItsFinding) {
    ManualTimers timers;
    // Takes a finding without a fix; its card may be further down the list, hence the reveal
    // before the click.
    const auto& f = firstWith(false);
    auto* ask = in(card(f), "askAI");
    ASSERT_TRUE(ask);
    ViewTest::click(*view, reveal(ask));
    settle(300);
    EXPECT_EQ(
        QGuiApplication::clipboard()->text().toStdString(),
        Corvane::AIPrompt::finding(f, *demo.monitor->snapshot(), Quendle::Monitor::machine(demo.monitor->arguments())));
    EXPECT_EQ(ask->property("text").toString(), "Copied");
    EXPECT_EQ(ask->property("symbol").toString(), "checkmark");
    ASSERT_EQ(timers.pending.size(), 1u);
    timers.fire(0);
    settle(300);
    EXPECT_EQ(ask->property("text").toString(), "Ask AI");
    EXPECT_EQ(ask->property("symbol").toString(), "sparkles");
}

TEST_F(DemoView, DetailsToggleShowsTheDetailsAndPersists) {
    auto* toggle = byName(root, "section:detailsToggle");
    ASSERT_TRUE(toggle);
    ViewTest::click(*view, reveal(toggle));
    ASSERT_TRUE(ViewTest::waitFor([&] { return sectionNames(root).contains("extras"); }));
    // Compares everything from the toggle to the end, so a section in the wrong place or an extra
    // one after the details fails as well.
    EXPECT_EQ(sectionNames(root).mid(sectionNames(root).indexOf("detailsToggle")),
              QStringList({"detailsToggle", "vitals", "topUsers", "extras"}));
    // Read through a new QSettings object, so the value comes from the store and not from the
    // model that has just been changed.
    EXPECT_TRUE(QSettings("Quendle", "Quendle").value("showDetails").toBool());
    ViewTest::click(*view, reveal(byName(root, "section:detailsToggle")));
    ASSERT_TRUE(ViewTest::waitFor([&] { return !sectionNames(root).contains("vitals"); }));
    EXPECT_FALSE(QSettings("Quendle", "Quendle").value("showDetails").toBool());
}

TEST_F(DemoView, SettingsButtonOpensThePanelWithTheSourceLine) {
    auto* model = root->property("popover").value<Quendle::PopoverModel*>();
    // The panel is a window of its own, so it is found as a visible top-level window whose
    // transient parent is the popover. Counting them also shows that one click opens just one.
    const auto panels = [&] {
        QList<QQuickWindow*> out;
        for (auto* w : QGuiApplication::topLevelWindows())
            if (w != view.get() && w->isVisible() && w->transientParent() == view.get())
                if (auto* q = qobject_cast<QQuickWindow*>(w)) out << q;
        return out;
    };
    ViewTest::click(*view, byName(root, "settings"));
    ASSERT_TRUE(ViewTest::waitFor([&] { return panels().size() == 1; }));
    QQuickWindow* panel = panels().at(0);
    EXPECT_EQ(panel->width(), 300);
    // Waits for the text as well, since a visible window need not have its content ready yet.
    ASSERT_TRUE(ViewTest::waitFor([&] { return byText(panel->contentItem(), model->sourceLine()); }));
    // The arrow hangs from the panel's bottom edge and points down at the gear.
    auto* arrow = byName(root, "settingsArrow");
    auto* gear = byName(root, "settings");
    ASSERT_TRUE(arrow && gear);
    EXPECT_TRUE(arrow->isVisible());
    // The tip is the middle of the arrow's bottom edge. The arrow and the panel are in different
    // windows, so the places are compared in screen coordinates, with a point of tolerance for
    // rounding.
    const QPointF tip = arrow->mapToGlobal(QPointF(arrow->width() / 2, arrow->height()));
    const QPointF gearTop = gear->mapToGlobal(QPointF(gear->width() / 2, 0));
    EXPECT_NEAR(tip.x(), gearTop.x(), 1);
    EXPECT_LT(tip.y(), gearTop.y());
    EXPECT_NEAR(arrow->mapToGlobal(QPointF(0, 0)).y(), panel->y() + panel->height(), 1);
    // The same button closes the panel again, and the arrow has to go with it.
    ViewTest::click(*view, byName(root, "settings"));
    ASSERT_TRUE(ViewTest::waitFor([&] { return panels().isEmpty(); }));
    EXPECT_FALSE(arrow->isVisible());
}

TEST_F(DemoView, DetailsSwitchPersists) {
    auto* model = root->property("popover").value<Quendle::PopoverModel*>();
    ASSERT_TRUE(model);
    EXPECT_FALSE(model->showDetails());
    model->setShowDetails(true);
    EXPECT_TRUE(Quendle::PopoverModel().showDetails());  // a new popover, as after a relaunch
    model->setShowDetails(false);
    EXPECT_FALSE(Quendle::PopoverModel().showDetails());
}

TEST(PopoverView, BeforeTheFirstVerdictCopyIsOffAndRefreshSpins) {
    ViewTest::Warnings warnings;
    ViewTest::DemoMonitor demo(false);
    auto view = popover(demo.monitor.get());
    auto* root = view->rootObject();
    // Waits until the measurement is running, so the checks below see the popover in the middle of
    // it and not before it starts.
    ASSERT_TRUE(ViewTest::waitFor([&] { return demo.monitor->isRefreshing(); }));
    ViewTest::waitFor([] { return false; }, 50);
    EXPECT_FALSE(byName(root, "copyForAI")->isEnabled());
    auto* refresh = byName(root, "refresh");
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_TRUE(shown(byName(root, "refreshSpinner")));
    EXPECT_EQ(refresh->property("accessibleName").toString(), "Refreshing");
    // The content is shorter than the popover may grow: no scrolling, the window as tall as it.
    auto* scroll = byName(root, "scroll");
    EXPECT_DOUBLE_EQ(scroll->height(), scroll->property("contentHeight").toDouble());
    EXPECT_EQ(scroll->property("boundsBehavior").toInt(), 0);  // StopAtBounds
    ASSERT_TRUE(demo.refresh());
    ViewTest::waitFor([] { return false; }, 50);
    EXPECT_TRUE(byName(root, "refresh")->isEnabled());
    EXPECT_EQ(refresh->property("accessibleName").toString(), "Refresh");
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join("\n").toStdString();
}

TEST_F(DemoView, NothingOfTheScrolledChartsIsDrawnOverTheFooter) {
    root->property("popover").value<Quendle::PopoverModel*>()->setShowDetails(true);
    // Long enough for the details to finish coming in; until then the chart's place in the content
    // still changes.
    settle(600);
    auto* scroll = byName(root, "scroll");
    auto* content = scroll->property("contentItem").value<QQuickItem*>();
    auto* plot = byName(root, "memoryPlot");
    ASSERT_TRUE(scroll && content && plot);
    // The memory chart just below the scroll area's edge, behind the footer.
    const double top = plot->mapToItem(content, QPointF(0, 0)).y();
    const auto scrollTo = [&](double under) {
        // Puts the chart's top the given number of points below the scroll area's edge. With the
        // chart at 1500, an area of 628 and 4 points, contentY is 868, the edge is at 1496 and the
        // chart begins 4 points under it.
        scroll->setProperty("contentY", top - scroll->height() - under);
        settle(100);
    };
    scrollTo(4);
    const QRect footer(0, int(scroll->height()), view->width(), view->height() - int(scroll->height()));
    const QImage first = ViewTest::grab(*view).copy(footer);

    // Closed and opened again, then scrolled a little while the charts stay hidden.
    view->hide();
    settle(100);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    settle(100);
    // None of these is the 4 of the first picture, so the chart lies elsewhere behind the footer
    // each time. Anything of it showing through would move and make the pictures differ.
    for (double under : {6, 10, 2}) {
        scrollTo(under);
        EXPECT_EQ(ViewTest::grab(*view).copy(footer), first) << "scrolled " << under << " points under the footer";
    }
}

TEST_F(DemoView, NoFooterTooltipStaysUpWhileTheSettingsPanelIsOpen) {
    auto* gear = byName(root, "settings");
    ASSERT_TRUE(gear);
    const QPoint centre = gear->mapToScene(QPointF(gear->width() / 2, gear->height() / 2)).toPoint();
    // Searched from the window's content item and not from root, so that an item lying beside the
    // popover's root is found too.
    const auto tip = [&] { return byText(view->contentItem(), "Settings"); };
    // Resting on the gear (coming from elsewhere) brings up its tooltip.
    QTest::mouseMove(view.get(), QPoint(20, 20));
    settle();
    QTest::mouseMove(view.get(), centre);
    ASSERT_TRUE(ViewTest::waitFor([&] { return tip() != nullptr; }, 3000)) << "the gear's tooltip never showed";
    // A click opens the panel: the tooltip goes and does not come back while the panel is open.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, centre);
    ASSERT_TRUE(ViewTest::waitFor([&] { return byName(root, "settingsArrow")->isVisible(); }));
    // A move of one point gives the gear a new hover event while the panel is open, which is what
    // could bring the tooltip back.
    QTest::mouseMove(view.get(), centre + QPoint(1, 0));
    // Tooltips come up after a delay, so their absence means something only after a wait longer
    // than that.
    settle(1500);
    EXPECT_TRUE(byName(root, "settingsArrow")->isVisible());
    EXPECT_FALSE(tip()) << "the gear's tooltip is up under the panel";
    // Nor another button's, hovered while the panel is open.
    auto* quit = byName(root, "quit");
    QTest::mouseMove(view.get(), quit->mapToScene(QPointF(quit->width() / 2, quit->height() / 2)).toPoint());
    settle(1500);
    EXPECT_FALSE(byText(view->contentItem(), "Quit Quendle"));
}

using ViewTest::SteppedClock;

TEST_F(DemoView, DetailsComeAndGoWithinTheTogglesAnimation) {
    auto* toggle = reveal(byName(root, "section:detailsToggle"));
    auto* chevron = byName(root, "detailsChevron");
    ASSERT_TRUE(toggle && chevron);
    auto* scroll = byName(root, "scroll");
    const auto contentHeight = [&] {
        // This pause is real time and doesn't advance the animations once the stepped clock is in
        // place, so heights can be read in the middle of one.
        settle();  // the layout follows on the next frame
        return scroll->property("contentHeight").toDouble();
    };
    const double closedHeight = contentHeight();
    // A section's frame (the loader's parent) carries its opacity and its share of the height.
    const auto frame = [&](const char* key) {
        auto* loader = byName(root, QString("section:") + key);
        return loader ? loader->parentItem() : nullptr;
    };
    // Created after the reveal and the first height, so these still run on real time. From here
    // the animations advance only by clock.step().
    SteppedClock clock;

    ViewTest::click(*view, toggle);
    // At the click the details are there, not yet seen and taking no room.
    ASSERT_TRUE(frame("vitals") && frame("topUsers") && frame("extras"));
    for (const char* key : {"vitals", "topUsers", "extras"}) {
        EXPECT_DOUBLE_EQ(frame(key)->opacity(), 0) << key;
        EXPECT_DOUBLE_EQ(frame(key)->height(), 0) << key;
    }
    EXPECT_DOUBLE_EQ(contentHeight(), closedHeight);
    // Half way: the details half in while the chevron is half turned.
    clock.step(100);
    const double opacity = frame("extras")->opacity();
    EXPECT_GT(opacity, 0.1);
    EXPECT_LT(opacity, 1);
    // 18 degrees is a tenth of the half turn, as 0.1 is of the full opacity. The bounds are wide
    // so that the easing curve may change without breaking the test.
    EXPECT_GT(chevron->rotation(), 18);
    EXPECT_LT(chevron->rotation(), 180);
    EXPECT_GT(frame("vitals")->height(), 0);
    EXPECT_LT(frame("vitals")->height(), byName(root, "section:vitals")->height() + 20);
    // Both end together.
    clock.step(200);
    EXPECT_DOUBLE_EQ(frame("extras")->opacity(), 1);
    EXPECT_DOUBLE_EQ(chevron->rotation(), 180);
    const double openHeight = contentHeight();
    EXPECT_GT(openHeight, closedHeight + 300);

    // Hidden again: the details leave the sections at once and a copy of them fades and folds away.
    ViewTest::click(*view, toggle);
    EXPECT_FALSE(sectionNames(root).contains("vitals"));
    auto* leaving = byName(root, "leavingDetails");
    ASSERT_TRUE(leaving);
    EXPECT_TRUE(leaving->isVisible());
    EXPECT_TRUE(byText(leaving, "Measured"));
    EXPECT_TRUE(byText(leaving, "Also using memory"));
    // The copy takes over the full height at the click, so the content doesn't jump before it
    // begins to fold.
    EXPECT_DOUBLE_EQ(contentHeight(), openHeight);
    clock.step(100);
    EXPECT_GT(leaving->opacity(), 0);
    EXPECT_LT(leaving->opacity(), 0.9);
    EXPECT_GT(chevron->rotation(), 0);
    EXPECT_LT(chevron->rotation(), 162);
    const double folding = contentHeight();
    EXPECT_GT(folding, closedHeight);
    EXPECT_LT(folding, openHeight);
    clock.step(200);
    // The copy is hidden and not destroyed, so the pointer taken above can still be used here.
    EXPECT_FALSE(leaving->isVisible());
    EXPECT_DOUBLE_EQ(chevron->rotation(), 0);
    EXPECT_DOUBLE_EQ(contentHeight(), closedHeight);
}

TEST_F(DemoView, CopyForAISwapsItsSymbolsWithAReplaceTransition) {
    ManualTimers timers;
    auto* copy = byName(root, "copyForAI");
    auto* incoming = byName(copy, "incomingSymbol");
    auto* outgoing = byName(copy, "outgoingSymbol");
    ASSERT_TRUE(incoming && outgoing);
    // The text a symbol's name stands for, so the checks can speak of names and don't depend on
    // the code points.
    const auto glyph = [](const char* name) { return QString(QChar(*Quendle::Glyphs::codePoint(name))); };
    EXPECT_EQ(incoming->property("text").toString(), glyph("sparkles"));
    EXPECT_FALSE(outgoing->isVisible());
    SteppedClock clock;

    // Copied: the sparkles shrink and fade while the check mark grows in their place.
    ViewTest::click(*view, copy);
    // The first pass follows the click, the second follows the timer fired at the end of the
    // first. Both are held to the same checks with the two symbols exchanged.
    for (auto [from, to] : {std::pair{"sparkles", "checkmark"}, std::pair{"checkmark", "sparkles"}}) {
        EXPECT_EQ(incoming->property("text").toString(), glyph(to));
        EXPECT_EQ(outgoing->property("text").toString(), glyph(from));
        EXPECT_TRUE(outgoing->isVisible()) << from;
        // 80 ms falls inside the transition, and the 200 ms further down takes it past its end,
        // 280 ms after the start.
        clock.step(80);
        EXPECT_GT(outgoing->opacity(), 0) << from;
        EXPECT_LT(outgoing->opacity(), 1) << from;
        EXPECT_LT(outgoing->scale(), 1) << from;
        EXPECT_GT(incoming->opacity(), 0) << to;
        EXPECT_LT(incoming->opacity(), 1) << to;
        EXPECT_LT(incoming->scale(), 1) << to;
        clock.step(200);
        EXPECT_FALSE(outgoing->isVisible()) << from;
        EXPECT_DOUBLE_EQ(incoming->opacity(), 1) << to;
        EXPECT_DOUBLE_EQ(incoming->scale(), 1) << to;
        // Three seconds later the confirmation ends: the same transition back.
        if (QString(to) == "checkmark") {
            // Only the first pass gets here. Firing the timer starts the way back, which the
            // second pass then checks.
            ASSERT_EQ(timers.pending.size(), 1u);
            timers.fire(0);
        }
    }
}

TEST_F(DemoView, TheDetailsToggleFollowsItsSettingAfterAClick) {
    // The click comes first on purpose: in QML a binding is lost when a handler assigns to its
    // property, and the toggle would then no longer follow the setting.
    ViewTest::click(*view, reveal(byName(root, "section:detailsToggle")));
    ASSERT_TRUE(ViewTest::waitFor([] { return Quendle::Defaults::shared().showDetails(); }));
    auto* title = byName(root, "detailsTitle");
    auto* chevron = byName(root, "detailsChevron");
    ASSERT_TRUE(title && chevron);
    EXPECT_EQ(title->property("text").toString(), "Hide measurements");
    // Switched from elsewhere (another popover, a developer mode), back and forth.
    for (bool open : {false, true, false}) {
        Quendle::Defaults::shared().setShowDetails(open);
        EXPECT_TRUE(ViewTest::waitFor([&] {
            // The rotation is compared exactly, since a finished animation rests on its target
            // value; waiting for it covers the time it takes to turn.
            return title->property("text").toString() == (open ? "Hide measurements" : "Show measurements") &&
                   chevron->rotation() == (open ? 180 : 0);
        })) << "open "
            << open << ": " << title->property("text").toString().toStdString();
    }
}

TEST_F(DemoView, TheAnsweredQuestionHasLeftBeforeTheProgressLineShows) {
    const auto& f = firstWith(true);
    auto* c = card(f);
    ViewTest::click(*view, in(c, "fixButton"));
    ASSERT_TRUE(ViewTest::waitFor([&] { return in(c, "confirmingRow"); }));
    // The question has to be fully in before the clock is taken over, or it would start to leave
    // from a partial opacity.
    settle(300);
    std::promise<void> answer;
    demo.fixGate = answer.get_future().share();
    // How much of an item is seen: its opacity and its ancestors', nothing when one is hidden.
    const auto seen = [](QQuickItem* item) {
        double opacity = item ? 1 : 0;
        // Opacity multiplies down the tree: an item at 0.5 in a parent at 0.8 is seen at 0.4. A
        // missing item counts as 0, so a row that has gone needs no case of its own.
        for (auto* i = item; i; i = i->parentItem()) opacity *= i->isVisible() ? i->opacity() : 0;
        return opacity;
    };
    SteppedClock clock;
    QTest::keyClick(view.get(), Qt::Key_Return);
    ASSERT_TRUE(ViewTest::waitFor([&] { return in(c, "workingRow"); }));
    EXPECT_DOUBLE_EQ(seen(in(c, "leavingConfirmingRow")), 1);  // the question, as it starts to leave
    // Frame by frame, never the question and the progress line at once.
    double progress = 0;
    // 32 frames of 16 ms, 512 ms in all, so the end checks after the loop fall past the whole
    // change of rows.
    for (int ms = 0; ms <= 500; ms += 16) {
        // Looked up again in each frame, because the leaving row goes away during the loop and a
        // kept pointer would dangle.
        const double question = seen(in(c, "leavingConfirmingRow"));
        progress = seen(in(c, "workingRow"));
        EXPECT_TRUE(question == 0 || progress == 0)
            << ms << " ms: the question at " << question << ", the progress line at " << progress;
        clock.step(16);
    }
    EXPECT_FALSE(in(c, "leavingConfirmingRow"));
    EXPECT_DOUBLE_EQ(seen(in(c, "workingRow")), 1);
    EXPECT_TRUE(byText(c, QString::fromStdString(Quendle::Actions::progressText(*f.action))));
    answer.set_value();
    ASSERT_TRUE(ViewTest::waitFor([&] { return in(c, "failedRow"); }));
}

namespace {

// The properties of an object whose change signals fired, each named once, since the last look.
class Notified {
public:
    explicit Notified(QObject* object) {
        const QMetaObject* meta = object->metaObject();
        // Starts after the inherited properties, so only those the object's own class declares are
        // watched. Properties that share a change signal each get a spy and are both named when it
        // fires.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
            if (const QMetaProperty p = meta->property(i); p.hasNotifySignal())
                spies_.emplace_back(p.name(), std::make_unique<QSignalSpy>(object, p.notifySignal()));
    }
    // The names come in the order the class declares the properties, not the order the signals
    // fired, and expected lists have to follow it. Clearing the spies makes the next call report
    // only what happens after this one.
    QStringList take() {
        QStringList out;
        for (auto& [name, spy] : spies_) {
            if (!spy->isEmpty()) out << name;
            spy->clear();
        }
        return out;
    }

private:
    // Held by pointer because a QSignalSpy can't be moved when the vector grows.
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies_;
};

}  // namespace

// Each change of the popover's model announces the properties whose values it changed and no
// other; a card's fix state and its copied mark change its row alone. The cards and the sections
// keep the item model's contract throughout.
TEST(PopoverModelChanges, EachChangeAnnouncesOnlyThePropertiesItChanges) {
    ViewTest::Warnings warnings;
    ViewTest::DemoMonitor demo;
    ManualTimers timers;
    Quendle::PopoverModel model;
    model.setMonitor(demo.monitor.get());
    using Tester = QAbstractItemModelTester;
    // In this mode the testers report a broken contract as a Qt warning, which the check of the
    // collected warnings at the end turns into a failure.
    Tester cardsTester(model.recommendations(), Tester::FailureReportingMode::Warning);
    Tester sectionsTester(model.sections(), Tester::FailureReportingMode::Warning);
    const Corvane::Finding* fixable = nullptr;
    for (const auto& f : demo.monitor->diagnosis()->recommendations)
        if (f.action && !fixable) fixable = &f;
    ASSERT_TRUE(fixable);
    const QString id = QString::fromStdString(fixable->id);
    auto* cards = model.recommendations();
    // The row is looked up by id each time, so the checks stay with the same card even if the list
    // is reordered.
    const auto cardRow = [&] { return cards->keys().indexOf(id); };
    const auto role = [&](Quendle::CardList::Role r) { return cards->data(cards->index(cardRow()), int(r)); };
    const bool details = model.showDetails();

    // Created after the monitor is set, so the signals of the setting up don't count towards the
    // first step.
    Notified notified(&model);
    QSignalSpy cardChanges(cards, &QAbstractItemModel::dataChanged);
    using Quendle::Recommendation::Row;
    const struct {
        const char* what;
        std::function<void()> change;
        QStringList properties;
        // Whether the cards have to report a change; if so, one or more reports will do, but each
        // has to be about this card's row.
        bool cardChanges;
        Row row;  // the card's action row after it
    } steps[] = {
        {"the details switch flipped", [&] { model.setShowDetails(!details); }, {"showDetails"}, false, Row::Fix},
        {"and back", [&] { model.setShowDetails(details); }, {"showDetails"}, false, Row::Fix},
        {"the report copied", [&] { model.copyForAI(); }, {"statusLine", "copied"}, false, Row::Fix},
        {"the copied mark over", [&] { timers.fire(0); }, {"statusLine", "copied"}, false, Row::Fix},
        {"a fix asked", [&] { model.ask(id); }, {}, true, Row::Confirming},
        {"and cancelled", [&] { model.cancel(id); }, {}, true, Row::Fix},
        {"a card's request copied", [&] { model.askAI(id); }, {}, true, Row::Fix},
        {"its copied mark over", [&] { timers.fire(1); }, {}, true, Row::Fix},
    };
    // The steps build on each other and can't be reordered: timer 0 belongs to the copied report
    // and timer 1 to the card's copied request, as asking and cancelling schedule nothing.
    for (const auto& step : steps) {
        step.change();
        EXPECT_EQ(notified.take(), step.properties) << step.what;
        EXPECT_EQ(!cardChanges.isEmpty(), step.cardChanges) << step.what;
        for (const auto& change : cardChanges) EXPECT_EQ(change[0].toModelIndex().row(), cardRow()) << step.what;
        cardChanges.clear();
        EXPECT_EQ(role(Quendle::CardList::Role::row).toInt(), int(step.row)) << step.what;
    }
    // The question was shown and cancelled in the steps above, so its text has to be gone with it.
    EXPECT_EQ(role(Quendle::CardList::Role::question).toString(), QString());
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join("\n").toStdString();
}
