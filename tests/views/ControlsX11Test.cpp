// The popover's controls driven as a person drives them, on a real X server (the views_controls_x11
// test, under xvfb-run): the pointer and the keys go through XTEST (xdotool, never aimed at a
// window) and the clipboard is read back by another X client (xclip).
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <future>

#include <gtest/gtest.h>

#include "DemoPopover.h"
#include "Quendle/app/Later.h"
#include "Quendle/app/PopoverWindow.h"
#include "Quendle/views/Defaults.h"
#include "Quendle/views/Settings.h"
#include "Support.h"

using ViewTest::byName;

namespace {

// Runs a program to its end with the event loop turning, so that this process can answer it (as the
// clipboard's owner answers xclip); its standard output.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForStarted()) << program.toStdString();
    EXPECT_TRUE(ViewTest::waitFor([&] { return process.state() == QProcess::NotRunning; }, 10000))
        << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

void pause(int ms) {
    ViewTest::waitFor([] { return false; }, ms);
}

// A press of the left button at a point of the screen, wherever the pointer was.
void clickAt(QPointF global) {
    run("xdotool",
        {"mousemove", QString::number(qRound(global.x())), QString::number(qRound(global.y())), "click", "1"});
    pause(50);
}
QPointF centre(QQuickItem* item) { return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)); }
void click(QQuickItem* item) { clickAt(centre(item)); }

// A key (xdotool's name for it) pressed and released on whatever window has the keyboard.
void key(const QString& name) {
    run("xdotool", {"key", name});
    pause(50);
}

QString clipboard() { return run("xclip", {"-o", "-selection", "clipboard"}); }

QQuickItem* rootOf(Quendle::PopoverWindow& popover) {
    auto* view = qobject_cast<QQuickView*>(popover.window());
    return view ? view->rootObject() : nullptr;
}

// Opens the popover, the pointer away from it (no tooltip in the pictures), and waits until it has
// the keyboard and its content has settled.
bool openSettled(Quendle::PopoverWindow& popover) {
    run("xdotool", {"mousemove", "0", "0"});
    popover.show();
    if (!popover.window() || !QTest::qWaitForWindowActive(popover.window())) return false;
    pause(700);
    return popover.window()->isActive();
}

// The settings panel while it is on screen.
QQuickWindow* panelOf(Quendle::PopoverWindow& popover) {
    for (auto* w : QGuiApplication::topLevelWindows())
        if (w != popover.window() && w->isVisible() && w->transientParent() == popover.window())
            return qobject_cast<QQuickWindow*>(w);
    return nullptr;
}

QQuickWindow* waitForPanel(Quendle::PopoverWindow& popover) {
    QQuickWindow* panel = nullptr;
    ViewTest::waitFor([&] { return (panel = panelOf(popover)) && panel->isActive(); });
    if (panel) pause(200);
    return panel;
}

// The control that has the keyboard: the window's active focus item, unless that is no control
// (the view itself, or a scope such as a loader that had one).
QQuickItem* focused(QQuickWindow* window) {
    QQuickItem* item = window ? window->activeFocusItem() : nullptr;
    return item && item->activeFocusOnTab() ? item : nullptr;
}

// The control's focus mark, when it draws one.
QQuickItem* markOf(QQuickItem* control) {
    if (!control) return nullptr;
    for (auto* c : control->childItems())
        if (c->objectName() == "focusMark") return c;
    return nullptr;
}

QString nameOf(QQuickItem* item) {
    if (!item) return "nothing";
    return item->objectName().isEmpty() ? QString(item->metaObject()->className()) : item->objectName();
}

// Presses Tab (or Shift+Tab) until the control named `name` has the keyboard, each time waiting for
// the focus to move; the control, or null when it was never reached.
QQuickItem* tabTo(QQuickWindow* window, const QString& name, const QString& tab = "Tab") {
    for (int i = 0; i < 60; ++i) {
        QQuickItem* before = window->activeFocusItem();
        key(tab);
        ViewTest::waitFor([&] { return window->activeFocusItem() != before; }, 2000);
        if (nameOf(focused(window)) == name) return focused(window);
    }
    return nullptr;
}

// Whether the frame shows the focus ring's blue just outside the control's top edge.
bool ringDrawn(QQuickWindow* window, const QImage& frame, QQuickItem* control) {
    const QPointF top = control->mapToItem(window->contentItem(), QPointF(control->width() / 2, -2));
    const qreal ratio = frame.devicePixelRatio();
    const QColor c = frame.pixelColor(QPoint(qRound(top.x() * ratio), qRound(top.y() * ratio)));
    return c.blue() > c.red() + 60 && c.blue() > 150;
}

// The pictures the tests took, kept for a person to look at when QUENDLE_RENDER_DIR is set.
void keep(const QImage& frame, const QString& name) {
    const QString dir = qEnvironmentVariable("QUENDLE_RENDER_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    frame.save(dir + "/" + name + ".png");
}

// The whole screen, as the X server shows it, kept the same way.
void keepScreen(const QString& name) {
    const QString dir = qEnvironmentVariable("QUENDLE_RENDER_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    run("import", {"-window", "root", dir + "/" + name + ".png"});
}

// Runs the two-second "Copied" resets only when a test fires them.
struct HeldResets {
    std::vector<std::function<void()>> pending;
    Quendle::Later::Scheduler saved = Quendle::Later::scheduler();
    HeldResets() {
        Quendle::Later::scheduler() = [this](int, QObject*, std::function<void()> action) {
            pending.push_back(std::move(action));
        };
    }
    ~HeldResets() { Quendle::Later::scheduler() = saved; }
};

// The demo popover, not yet opened; no test leaves a warning.
class ControlsX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (views_controls_x11)";
        demo = std::make_unique<ViewTest::DemoMonitor>();
        popover = std::make_unique<Quendle::PopoverWindow>(demo->monitor.get());
    }
    void TearDown() override {
        popover.reset();
        EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join("\n").toStdString();
    }
    ViewTest::Warnings warnings;
    HeldResets resets;
    std::unique_ptr<ViewTest::DemoMonitor> demo;
    std::unique_ptr<Quendle::PopoverWindow> popover;
};

}  // namespace

TEST_F(ControlsX11, ASetUpButtonThatReadsCopiedMovesNoOtherButton) {
    ASSERT_TRUE(openSettled(*popover));
    auto* gear = byName(rootOf(*popover), "settings");
    ASSERT_TRUE(gear);
    click(gear);
    QQuickWindow* panel = waitForPanel(*popover);
    ASSERT_TRUE(panel);

    const auto setups = Quendle::Settings::setups(Quendle::Settings::executablePath());
    ASSERT_EQ(setups.size(), 3u);
    QList<QQuickItem*> buttons;
    QList<QPointF> drawnAt;
    for (const auto& s : setups) {
        buttons << byName(panel->contentItem(), QString::fromStdString("setup_" + s.name));
        ASSERT_TRUE(buttons.back()) << s.name;
        drawnAt << centre(buttons.back());
    }

    // The first button, then half a second later where the second was drawn: the second's snippet.
    clickAt(drawnAt[0]);
    EXPECT_EQ(clipboard().toStdString(), setups[0].text);
    pause(500);
    EXPECT_EQ(buttons[0]->property("text").toString().toStdString(), "Copied");
    for (int i = 0; i < buttons.size(); ++i) EXPECT_EQ(centre(buttons[i]).x(), drawnAt[i].x()) << setups[i].name;
    clickAt(drawnAt[1]);
    EXPECT_EQ(clipboard().toStdString(), setups[1].text);
    EXPECT_EQ(buttons[1]->property("text").toString().toStdString(), "Copied");
    EXPECT_EQ(buttons[0]->property("text").toString().toStdString(), setups[0].name);
    for (int i = 0; i < buttons.size(); ++i) EXPECT_EQ(centre(buttons[i]).x(), drawnAt[i].x()) << setups[i].name;
    keep(panel->grabWindow(), "settings-copied");

    // Closed before its two seconds are over and presented again: nothing reads "Copied".
    click(gear);
    ASSERT_TRUE(ViewTest::waitFor([&] { return panelOf(*popover) == nullptr; }));
    pause(400);
    click(gear);
    panel = waitForPanel(*popover);
    ASSERT_TRUE(panel);
    QStringList names;
    for (const auto& s : setups) names << QString::fromStdString(s.name);
    const auto titles = [&] {
        QStringList out;
        for (const auto& name : names)
            if (auto* button = byName(panel->contentItem(), "setup_" + name))
                out << button->property("text").toString();
        return out;
    };
    EXPECT_EQ(titles().join(", ").toStdString(), names.join(", ").toStdString());
    // The old card's resets, run late, change nothing.
    for (auto& reset : resets.pending) reset();
    pause(50);
    EXPECT_EQ(titles().join(", ").toStdString(), names.join(", ").toStdString());
}

TEST_F(ControlsX11, TabGoesThroughEveryControlWithAVisibleMarkAndShiftTabComesBack) {
    Quendle::Defaults::shared().setShowDetails(true);  // the range picker is among the details
    ASSERT_TRUE(openSettled(*popover));
    QQuickWindow* window = popover->window();
    QImage frame = window->grabWindow();
    keep(frame, "keys-0");
    // Opened, nothing has the keyboard and nothing is marked.
    EXPECT_EQ(focused(window), nullptr) << nameOf(window->activeFocusItem()).toStdString();

    // Tab goes round every control and comes back to the first.
    QList<QQuickItem*> order;
    for (int i = 1; i <= 60; ++i) {
        key("Tab");
        QQuickItem* now = nullptr;
        ASSERT_TRUE(ViewTest::waitFor([&] {
            return (now = focused(window)) && (order.isEmpty() || now != order.back());
        })) << "Tab "
            << i << " left the focus on " << nameOf(window->activeFocusItem()).toStdString();
        if (!order.isEmpty() && now == order.front()) break;
        order << now;
        pause(60);
        const QImage next = window->grabWindow();
        EXPECT_NE(next, frame) << "Tab " << i << " to " << nameOf(now).toStdString() << " changed nothing seen";
        EXPECT_TRUE(markOf(now) && markOf(now)->isVisible()) << nameOf(now).toStdString();
        EXPECT_TRUE(ringDrawn(window, next, now)) << "no ring drawn around " << nameOf(now).toStdString();
        if (i <= 3 || now->objectName() == "copyForAI") keep(next, "keys-" + QString::number(i) + "-" + nameOf(now));
        frame = next;
    }
    QStringList names;
    for (auto* item : order) names << nameOf(item);
    for (const char* expected : {"fixButton", "askAI", "openActivityMonitor", "details", "range_1", "range_24",
                                 "copyForAI", "refresh", "settings", "quit"})
        EXPECT_TRUE(names.contains(expected))
            << expected << " is not reached by Tab: " << names.join(", ").toStdString();
    // Buttons of the scroll area first, then the footer's, in the order they are drawn.
    EXPECT_EQ(names.mid(names.size() - 4), QStringList({"copyForAI", "refresh", "settings", "quit"}));

    // Shift+Tab goes back the same way.
    for (int i = order.size() - 1; i >= order.size() - 6; --i) {
        key("shift+Tab");
        ASSERT_TRUE(ViewTest::waitFor([&] { return focused(window) == order.at(i); }))
            << "Shift+Tab went to " << nameOf(focused(window)).toStdString() << ", not "
            << nameOf(order.at(i)).toStdString();
    }
}

TEST_F(ControlsX11, SpaceAndReturnPressTheFocusedControlAndACardKeepsItsEscapeAndReturn) {
    ASSERT_TRUE(openSettled(*popover));
    QQuickWindow* window = popover->window();
    const auto& finding = demo->monitor->diagnosis()->recommendations.front();
    ASSERT_TRUE(finding.action);
    auto* card = byName(rootOf(*popover), QString::fromStdString("card:" + finding.id));
    ASSERT_TRUE(card);
    const auto state = [&] {
        const auto it = demo->monitor->actionStates().find(finding.id);
        if (it == demo->monitor->actionStates().end()) return std::string("idle");
        using Kind = Quendle::Monitor::ActionState::Kind;
        return std::string(it->second.kind == Kind::working  ? "working"
                           : it->second.kind == Kind::failed ? "failed"
                                                             : "confirming");
    };

    // Space on the fix button asks; the keyboard moves on to the question's first button.
    ASSERT_TRUE(tabTo(window, "fixButton"));
    key("space");
    ASSERT_TRUE(ViewTest::waitFor([&] { return byName(card, "confirmingRow"); }));
    EXPECT_EQ(state(), "confirming");
    ASSERT_TRUE(ViewTest::waitFor([&] { return nameOf(focused(window)) == "cancelButton"; }))
        << nameOf(focused(window)).toStdString();
    pause(300);
    keep(window->grabWindow(), "keys-confirming");

    // Escape is the card's: it cancels, and the popover stays.
    key("Escape");
    ASSERT_TRUE(ViewTest::waitFor([&] { return state() == "idle"; }));
    pause(400);
    EXPECT_TRUE(popover->isVisible());
    ASSERT_TRUE(ViewTest::waitFor([&] { return nameOf(focused(window)) == "fixButton"; }))
        << nameOf(focused(window)).toStdString();

    // Return on the fix button asks; Return again is the card's and confirms.
    key("Return");
    ASSERT_TRUE(ViewTest::waitFor([&] { return state() == "confirming"; }));
    pause(300);
    std::promise<void> answer;
    demo->fixGate = answer.get_future().share();
    key("Return");
    ASSERT_TRUE(ViewTest::waitFor([&] { return state() == "working"; }));
    answer.set_value();
    ASSERT_TRUE(ViewTest::waitFor([&] { return state() == "failed"; }));
    ASSERT_TRUE(ViewTest::waitFor([&] { return nameOf(focused(window)) == "tryAgain"; }))
        << nameOf(focused(window)).toStdString();
    demo->fixGate.reset();

    // Space on the details switch shows the details; on a segment of the range picker, picks it.
    ASSERT_TRUE(tabTo(window, "details"));
    key("space");
    ASSERT_TRUE(ViewTest::waitFor([&] { return Quendle::Defaults::shared().showDetails(); }));
    pause(400);
    const int range = Quendle::Defaults::shared().historyRange();
    ASSERT_TRUE(tabTo(window, range == 1 ? "range_24" : "range_1"));
    key("space");
    EXPECT_TRUE(ViewTest::waitFor([&] { return Quendle::Defaults::shared().historyRange() != range; }));

    // Escape with no card confirming closes the popover.
    key("Escape");
    ASSERT_TRUE(ViewTest::waitFor([&] { return !popover->isVisible(); }));
    EXPECT_FALSE(demo->monitor->isOpen());
    // Opened again, no control is marked.
    ASSERT_TRUE(openSettled(*popover));
    EXPECT_EQ(focused(popover->window()), nullptr) << nameOf(focused(popover->window())).toStdString();
}

TEST_F(ControlsX11, TheSettingsPanelFromTheKeyboardAndEscapeClosesItFirst) {
    ASSERT_TRUE(openSettled(*popover));
    QQuickWindow* window = popover->window();
    QQuickItem* gear = tabTo(window, "settings", "shift+Tab");
    ASSERT_TRUE(gear);
    key("space");
    QQuickWindow* panel = waitForPanel(*popover);
    ASSERT_TRUE(panel);

    key("Tab");
    ASSERT_TRUE(ViewTest::waitFor([&] { return nameOf(focused(panel)) == "loginSwitch"; }))
        << nameOf(focused(panel)).toStdString();
    auto* login = focused(panel);
    EXPECT_TRUE(markOf(login)->isVisible());
    pause(100);
    const QImage marked = panel->grabWindow();
    EXPECT_TRUE(ringDrawn(panel, marked, login));
    keep(marked, "settings-keys-login");
    const bool wasOn = login->property("checked").toBool();
    key("space");
    EXPECT_TRUE(ViewTest::waitFor([&] { return login->property("checked").toBool() != wasOn; }));
    key("space");
    EXPECT_TRUE(ViewTest::waitFor([&] { return login->property("checked").toBool() == wasOn; }));

    key("Tab");
    const auto setups = Quendle::Settings::setups(Quendle::Settings::executablePath());
    ASSERT_TRUE(ViewTest::waitFor([&] {
        return nameOf(focused(panel)) == QString::fromStdString("setup_" + setups[0].name);
    })) << nameOf(focused(panel)).toStdString();
    key("Tab");
    key("Return");
    EXPECT_EQ(clipboard().toStdString(), setups[1].text);
    pause(100);
    keep(panel->grabWindow(), "settings-keys-copied");

    // Escape closes the panel, not the popover, which has the keyboard again, still on the gear.
    key("Escape");
    ASSERT_TRUE(ViewTest::waitFor([&] { return panelOf(*popover) == nullptr; }));
    pause(400);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_TRUE(window->isActive());
    EXPECT_EQ(focused(window), gear);
    key("Escape");
    ASSERT_TRUE(ViewTest::waitFor([&] { return !popover->isVisible(); }));
}

TEST_F(ControlsX11, EscapeLeavesAnOrdinaryWindowOpen) {
    // Without a tray icon nothing could bring it back.
    popover->useAsOrdinaryWindow();
    ASSERT_TRUE(openSettled(*popover));
    key("Escape");
    pause(300);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_TRUE(demo->monitor->isOpen());
}

TEST_F(ControlsX11, OpenActivityMonitorWithoutAGraphicalMonitorOpensATerminalRunningTop) {
    const QString monitors =
        "gnome-system-monitor plasma-systemmonitor ksysguard xfce4-taskmanager mate-system-monitor";
    const QString shell = "PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin; ";
    if (!run("sh", {"-c", shell + "for m in " + monitors + "; do command -v $m; done"}).isEmpty())
        GTEST_SKIP() << "a graphical system monitor is installed";
    if (run("sh", {"-c", shell + "command -v xterm"}).isEmpty()) GTEST_SKIP() << "xterm is not installed";
    // The processes running top on this test's display, with their parents (the terminals).
    const auto topsHere = [&] {
        return run("sh", {"-c",
                          "for p in $(pgrep -x top); do grep -qz \"^DISPLAY=$DISPLAY\\$\" /proc/$p/environ "
                          "2>/dev/null && echo $p $(ps -o ppid= -p $p); done"})
            .split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    };
    ASSERT_TRUE(topsHere().isEmpty());

    ASSERT_TRUE(openSettled(*popover));
    QQuickItem* button = tabTo(popover->window(), "openActivityMonitor");
    ASSERT_TRUE(button);
    pause(300);  // scrolled into view
    click(button);
    QStringList started;
    EXPECT_TRUE(ViewTest::waitFor([&] { return !(started = topsHere()).isEmpty(); }, 10000)) << "no terminal runs top";
    if (started.size() >= 2) {
        const QString terminal = run("ps", {"-o", "comm=", "-p", started[1]}).trimmed();
        EXPECT_TRUE(terminal == "xterm" || terminal.endsWith("term")) << terminal.toStdString();
        // The terminal's window is on the screen.
        EXPECT_TRUE(ViewTest::waitFor(
            [&] {
                return !run("xdotool", {"search", "--onlyvisible", "--pid", started[1]}).isEmpty();
            },
            10000));
    }
    for (const QString& pid : started) run("kill", {pid});
}

TEST_F(ControlsX11, EachOpeningStartsAtTheTop) {
    Quendle::Defaults::shared().setShowDetails(true);  // taller than the popover grows: it scrolls
    ASSERT_TRUE(openSettled(*popover));
    QQuickWindow* window = popover->window();
    auto* scroll = byName(rootOf(*popover), "scroll");
    auto* headline = byName(rootOf(*popover), "headline");
    ASSERT_TRUE(scroll && headline);
    // Whether the headline lies wholly in the scroll area's visible part.
    const auto headlineShown = [&] {
        const QPointF top = headline->mapToItem(scroll, QPointF(0, 0));
        return top.y() >= 0 && top.y() + headline->height() <= scroll->height();
    };
    EXPECT_TRUE(headlineShown());

    // Scrolled to the bottom with the wheel, closed with Escape and opened again.
    const QPointF middle = window->mapToGlobal(QPointF(window->width() / 2.0, window->height() / 3.0));
    run("xdotool", {"mousemove", QString::number(qRound(middle.x())), QString::number(qRound(middle.y())), "click",
                    "--repeat", "40", "--delay", "20", "5"});
    ASSERT_TRUE(ViewTest::waitFor([&] { return !headlineShown(); })) << "the wheel did not scroll";
    pause(500);
    keep(window->grabWindow(), "scroll-bottom");
    key("Escape");
    ASSERT_TRUE(ViewTest::waitFor([&] { return !popover->isVisible(); }));
    ASSERT_TRUE(openSettled(*popover));
    EXPECT_EQ(popover->window(), window) << "the window was built anew";
    EXPECT_TRUE(headlineShown()) << "opened scrolled by " << scroll->property("contentY").toDouble();
    EXPECT_EQ(scroll->property("contentY").toDouble(), 0);
    keep(window->grabWindow(), "scroll-reopened");
}

TEST_F(ControlsX11, APressOutsideTheSettingsPanelClosesItAndDoesNothingElse) {
    ASSERT_TRUE(openSettled(*popover));
    QQuickWindow* window = popover->window();
    QQuickItem* root = rootOf(*popover);
    auto* gear = byName(root, "settings");
    ASSERT_TRUE(gear);
    int refreshes = 0, fixStates = 0;
    QObject::connect(demo->monitor.get(), &Quendle::Monitor::isRefreshingChanged, [&] { ++refreshes; });
    QObject::connect(demo->monitor.get(), &Quendle::Monitor::actionStatesChanged, [&] { ++fixStates; });
    run("sh", {"-c", "printf 'held before' | xclip -selection clipboard"});
    ASSERT_EQ(clipboard(), "held before");

    // The headline, a card's fix button and the footer's Copy for AI and Refresh, each pressed
    // while the panel is open.
    for (const char* name : {"headline", "fixButton", "copyForAI", "refresh"}) {
        click(gear);
        QQuickWindow* panel = waitForPanel(*popover);
        ASSERT_TRUE(panel) << name;
        QQuickItem* target = byName(root, name);
        ASSERT_TRUE(target) << name;
        ASSERT_FALSE(QRect(panel->position(), panel->size()).contains(centre(target).toPoint()))
            << name << " lies under the panel";
        if (std::string(name) == "headline") keep(window->grabWindow(), "settings-open");
        click(target);
        EXPECT_TRUE(ViewTest::waitFor([&] { return panelOf(*popover) == nullptr; })) << name << " left the panel open";
        pause(400);
        EXPECT_TRUE(popover->isVisible()) << name;
        EXPECT_TRUE(window->isActive()) << name;
        EXPECT_EQ(refreshes, 0) << name;
        EXPECT_EQ(fixStates, 0) << name;
        EXPECT_EQ(clipboard(), "held before") << name;
        EXPECT_TRUE(demo->monitor->actionStates().empty()) << name;
    }
    // With the panel closed, the same press acts again.
    click(byName(root, "copyForAI"));
    EXPECT_NE(clipboard(), "held before");
}

TEST_F(ControlsX11, TheSettingsPanelGoesWithTheWindowItBelongsTo) {
    // Under a window manager, which frames the ordinary window and moves it when its title bar is
    // dragged.
    QProcess openbox;
    openbox.start("openbox", {});
    if (!openbox.waitForStarted()) GTEST_SKIP() << "openbox is not installed";
    const auto managed = [] { return run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id"); };
    ASSERT_TRUE(ViewTest::waitFor(managed, 10000));
    popover->useAsOrdinaryWindow();
    ASSERT_TRUE(openSettled(*popover));
    QQuickWindow* window = popover->window();
    ASSERT_TRUE(ViewTest::waitFor([&] { return window->frameGeometry() != window->geometry(); }));
    pause(500);
    click(byName(rootOf(*popover), "settings"));
    QQuickWindow* panel = waitForPanel(*popover);
    ASSERT_TRUE(panel);
    const QPoint offset = panel->position() - window->position();
    keepScreen("settings-before-move");

    // The title bar dragged 150 to the left and 20 down.
    const QRect frame = window->frameGeometry();
    const QPoint title(frame.x() + frame.width() / 2, frame.y() + (window->y() - frame.y()) / 2);
    const QPoint before = window->position();
    QStringList drag = {"mousemove", QString::number(title.x()), QString::number(title.y()), "mousedown", "1"};
    for (int step = 1; step <= 10; ++step)
        drag << "sleep"
             << "0.03"
             << "mousemove" << QString::number(title.x() - 15 * step) << QString::number(title.y() + 2 * step);
    drag << "sleep"
         << "0.1"
         << "mouseup"
         << "1";
    run("xdotool", drag);
    ASSERT_TRUE(ViewTest::waitFor([&] { return window->position() == before + QPoint(-150, 20); }))
        << "the window moved to " << window->x() << "," << window->y() << " from " << before.x() << "," << before.y();
    pause(300);
    panel = panelOf(*popover);
    if (panel) {
        EXPECT_EQ(panel->position() - window->position(), offset) << "the panel stayed behind its window";
        keepScreen("settings-moved");
    }
    openbox.terminate();
    openbox.waitForFinished();
}
