// The popover loaded with a monitor in the demo state: what it shows, its sizes, the fix flow through
// the cards, the clipboard texts and the fonts.
#include <QClipboard>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSettings>
#include <QQuickItem>
#include <QRawFont>
#include <QTest>
#include <QTimer>

#include <future>

#include <gtest/gtest.h>

#include "Corvane/AIPrompt.h"
#include "DemoPopover.h"
#include "Quendle/core/Actions.h"
#include "Quendle/views/Popover.h"
#include "Quendle/views/Recommendation.h"
#include "Quendle/views/PopoverModel.h"
#include "Support.h"

using ViewTest::byName;
using ViewTest::byText;
using ViewTest::shown;

namespace {

std::unique_ptr<QQuickView> popover(Quendle::Monitor* monitor, double maxHeight = 680) {
    return ViewTest::show("qrc:/views/qml/PopoverView.qml",
                          {{"monitor", QVariant::fromValue<QObject*>(monitor)}, {"maxHeight", maxHeight}});
}

// Runs the confirmation timers by hand.
struct ManualTimers {
    std::vector<std::function<void()>> pending;
    ManualTimers() {
        Quendle::PopoverModel::setScheduler([this](int, QObject*, std::function<void()> action) {
            pending.push_back(std::move(action));
        });
    }
    ~ManualTimers() {
        Quendle::PopoverModel::setScheduler([](int ms, QObject* context, std::function<void()> action) {
            QTimer::singleShot(ms, context, std::move(action));
        });
    }
    void fire(size_t i) { pending.at(i)(); }
};

QStringList sectionNames(QQuickItem* root) {
    QStringList out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName().startsWith("section:") && item->isVisible()) out << item->objectName().mid(8);
        for (auto* c : item->childItems()) walk(c);
    };
    walk(root);
    return out;
}

}  // namespace

TEST(PopoverView, FirstLookThenTheDemoVerdict) {
    ViewTest::Warnings warnings;
    ViewTest::DemoMonitor demo(false);
    auto view = popover(demo.monitor.get());
    ASSERT_TRUE(view->rootObject()) << view->errors().value(0).toString().toStdString();
    auto* root = view->rootObject();

    EXPECT_TRUE(byText(root, "Checking your Mac"));
    EXPECT_TRUE(byText(root, "Taking a first look. This takes a second."));
    EXPECT_EQ(byName(root, "statusLine")->property("text").toString().toStdString(), "Measuring");
    EXPECT_EQ(root->width(), 380);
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

struct DemoView : ::testing::Test {
    ViewTest::Warnings warnings;
    ViewTest::DemoMonitor demo;
    std::unique_ptr<QQuickView> view;
    QQuickItem* root = nullptr;

    void SetUp() override {
        view = popover(demo.monitor.get());
        root = view->rootObject();
        ASSERT_TRUE(root);
        settle();
    }
    void TearDown() override {
        EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join("\n").toStdString();
    }
    void settle(int ms = 50) { ViewTest::waitFor([] { return false; }, ms); }
    const Corvane::Finding& firstWith(bool action) {
        for (const auto& f : demo.monitor->diagnosis()->recommendations)
            if (f.action.has_value() == action) return f;
        throw std::runtime_error("no such finding in the demo");
    }
    QQuickItem* card(const Corvane::Finding& f) { return byName(root, QString::fromStdString("card:" + f.id)); }
    // Scrolls the popover so that the item is on screen, as a person would before clicking it.
    QQuickItem* reveal(QQuickItem* item) {
        auto* scroll = byName(root, "scroll");
        auto* content = scroll->property("contentItem").value<QQuickItem*>();
        const double top = item->mapToItem(content, QPointF(0, 0)).y();
        const double most = scroll->property("contentHeight").toDouble() - scroll->height();
        scroll->setProperty("contentY", std::clamp(top - 16, 0.0, std::max(most, 0.0)));
        settle();
        return item;
    }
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
        const bool aboutAGroup = f.id.starts_with("app:") || f.id.starts_with("cpu:");
        EXPECT_EQ(in(c, "fixButton") != nullptr, f.action.has_value()) << f.id;
        EXPECT_EQ(in(c, "openActivityMonitor") != nullptr, !f.action && aboutAGroup) << f.id;
        EXPECT_TRUE(in(c, "askAI")) << f.id;
    }
    QStringList expected = {"gauges", "whatToDo"};
    if (d.restart) {
        expected << "restart";
        EXPECT_TRUE(byText(byName(root, "restartCard"), "In swap"));
        EXPECT_TRUE(byText(byName(root, "restartCard"), QString::fromStdString(d.restart->title)));
    }
    expected << "memoryBar" << "detailsToggle";
    EXPECT_EQ(sectionNames(root), expected);

    // The demo content is taller than the popover may grow: the scroll area takes 680 - 52.
    auto* scroll = byName(root, "scroll");
    EXPECT_GT(scroll->property("contentHeight").toDouble(), 628);
    EXPECT_DOUBLE_EQ(scroll->height(), 628);
    EXPECT_DOUBLE_EQ(root->height(), 680);
    EXPECT_EQ(view->height(), 680);
    EXPECT_DOUBLE_EQ(byName(root, "footer")->height() + 1, Quendle::Popover::footerHeight);
}

TEST_F(DemoView, TextAndSymbolFontsResolve) {
    auto* headline = byName(root, "headline");
    const QFont text = headline->property("font").value<QFont>();
    EXPECT_EQ(QFontInfo(text).family(), "Inter");
    EXPECT_TRUE(QRawFont::fromFont(text).supportsCharacter(QChar('G')));
    EXPECT_EQ(text.pixelSize(), 17);

    int symbols = 0;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->inherits("QQuickText") && item->isVisible()) {
            const QFont font = item->property("font").value<QFont>();
            if (font.family() == "Material Icons") {
                ++symbols;
                const QString glyph = item->property("text").toString();
                EXPECT_EQ(QFontInfo(font).family(), "Material Icons");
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
    demo.outcome = {false, "Safari didn't quit."};
    auto* c = card(f);
    ASSERT_TRUE(c);

    ViewTest::click(*view, in(c, "fixButton"));
    ASSERT_TRUE(ViewTest::waitFor([&] { return in(c, "confirmingRow"); }));
    EXPECT_TRUE(byText(c, QString::fromStdString(Quendle::Actions::confirmQuestion(*f.action))));
    EXPECT_TRUE(byText(c, "Cancel"));
    EXPECT_TRUE(byText(c, QString::fromStdString(Quendle::Recommendation::confirmTitle(f.action->kind))));
    EXPECT_FALSE(in(c, "askAI"));

    QTest::keyClick(view.get(), Qt::Key_Escape);
    ASSERT_TRUE(ViewTest::waitFor([&] { return in(c, "fixButton"); }));
    EXPECT_FALSE(in(c, "confirmingRow"));
    EXPECT_TRUE(demo.monitor->actionStates().empty());
    // The answered question fades out and moves up in place, then is gone.
    ASSERT_TRUE(ViewTest::waitFor([&] { return in(c, "leavingConfirmingRow"); }));
    auto* leaving = in(c, "leavingConfirmingRow");
    EXPECT_TRUE(byText(leaving, QString::fromStdString(Quendle::Actions::confirmQuestion(*f.action))));
    EXPECT_TRUE(byText(leaving, QString::fromStdString(Quendle::Recommendation::confirmTitle(f.action->kind))));
    ASSERT_TRUE(ViewTest::waitFor([&] { return !in(c, "leavingConfirmingRow"); }));

    ViewTest::click(*view, in(c, "fixButton"));
    ASSERT_TRUE(ViewTest::waitFor([&] { return in(c, "confirmingRow"); }));
    std::promise<void> answer;
    demo.fixGate = answer.get_future().share();
    QTest::keyClick(view.get(), Qt::Key_Return);
    ASSERT_TRUE(ViewTest::waitFor([&] { return in(c, "workingRow"); }));
    EXPECT_TRUE(byText(c, QString::fromStdString(Quendle::Actions::progressText(*f.action))));
    answer.set_value();
    ASSERT_TRUE(ViewTest::waitFor([&] { return in(c, "failedRow"); }));
    EXPECT_TRUE(byText(c, "Safari didn't quit."));
    EXPECT_EQ(byText(c, "Safari didn't quit.")->property("color").value<QColor>(), QColor(0xFF, 0x45, 0x3A));
    EXPECT_TRUE(byText(c, "Try again"));

    // Try again asks again; this time the fix succeeds and its outcome shows as the note.
    settle(300);  // the row's spring
    ViewTest::click(*view, in(c, "tryAgain"));
    ASSERT_TRUE(ViewTest::waitFor([&] { return in(c, "confirmingRow"); }));
    demo.outcome = {true, "Safari quit. About 2.1 GB is free again."};
    settle(300);
    ViewTest::click(*view, in(c, "confirmButton"));
    ASSERT_TRUE(ViewTest::waitFor([&] { return byText(root, "Safari quit. About 2.1 GB is free again."); }));
    EXPECT_TRUE(sectionNames(root).contains("note"));
}

TEST_F(DemoView, WorkingRowShowsTheProgressAndNoButtons) {
    const auto& f = firstWith(true);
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
    ManualTimers timers;
    QGuiApplication::clipboard()->setText("something else");
    auto* copy = byName(root, "copyForAI");
    ASSERT_TRUE(copy->isEnabled());
    ViewTest::click(*view, copy);
    settle();
    const auto expected = Quendle::Popover::copyText(demo.monitor->snapshot(), demo.monitor->diagnosis(),
                                                     Quendle::Monitor::machine(demo.monitor->arguments()));
    ASSERT_TRUE(expected);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), *expected);
    EXPECT_EQ(byName(root, "statusLine")->property("text").toString().toStdString(), "Copied. Paste it into any AI chat.");
    EXPECT_EQ(copy->property("symbol").toString(), "checkmark");

    // A second copy a moment later: the first click's three seconds end the confirmation.
    ViewTest::click(*view, copy);
    settle();
    ASSERT_EQ(timers.pending.size(), 2u);
    timers.fire(0);
    settle();
    EXPECT_TRUE(byName(root, "statusLine")->property("text").toString().startsWith("Checked at "));
    EXPECT_EQ(copy->property("symbol").toString(), "sparkles");
    timers.fire(1);
    settle();
    EXPECT_EQ(copy->property("symbol").toString(), "sparkles");
}

TEST_F(DemoView, AskAICopiesTheQuestionAboutItsFinding) {
    ManualTimers timers;
    const auto& f = firstWith(false);
    auto* ask = in(card(f), "askAI");
    ASSERT_TRUE(ask);
    ViewTest::click(*view, reveal(ask));
    settle(300);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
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
    EXPECT_EQ(sectionNames(root).mid(sectionNames(root).indexOf("detailsToggle")),
              QStringList({"detailsToggle", "vitals", "topUsers", "extras"}));
    EXPECT_TRUE(QSettings("Quendle", "Quendle").value("showDetails").toBool());
    ViewTest::click(*view, reveal(byName(root, "section:detailsToggle")));
    ASSERT_TRUE(ViewTest::waitFor([&] { return !sectionNames(root).contains("vitals"); }));
    EXPECT_FALSE(QSettings("Quendle", "Quendle").value("showDetails").toBool());
}

TEST_F(DemoView, SettingsButtonOpensThePanelWithTheSourceLine) {
    auto* model = root->property("popover").value<Quendle::PopoverModel*>();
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
    ASSERT_TRUE(ViewTest::waitFor([&] { return byText(panel->contentItem(), model->sourceLine()); }));
    // The arrow hangs from the panel's bottom edge and points down at the gear.
    auto* arrow = byName(root, "settingsArrow");
    auto* gear = byName(root, "settings");
    ASSERT_TRUE(arrow && gear);
    EXPECT_TRUE(arrow->isVisible());
    const QPointF tip = arrow->mapToGlobal(QPointF(arrow->width() / 2, arrow->height()));
    const QPointF gearTop = gear->mapToGlobal(QPointF(gear->width() / 2, 0));
    EXPECT_NEAR(tip.x(), gearTop.x(), 1);
    EXPECT_LT(tip.y(), gearTop.y());
    EXPECT_NEAR(arrow->mapToGlobal(QPointF(0, 0)).y(), panel->y() + panel->height(), 1);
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
