// The popover window on a real X server (run by the views_x11 test under xvfb-run): it opens, follows
// its content's height, sits 4 px under a reserved top strip, hides when the focus leaves it, and
// exists only from its first opening until it has stayed hidden for its release delay.
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>

#include <chrono>

#include <gtest/gtest.h>

#include "DemoPopover.h"
#include "Quendle/app/PopoverWindow.h"
#include "Quendle/views/Defaults.h"
#include "Support.h"

namespace {

class PopoverX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (views_x11)";
    }
};

using Area = Quendle::PopoverWindow::ScreenArea;

}  // namespace

TEST_F(PopoverX11, OpensAndFollowsItsContentsHeight) {
    ViewTest::Warnings warnings;
    ViewTest::DemoMonitor demo(false);
    Quendle::PopoverWindow popover(demo.monitor.get());
    popover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover.window()));
    EXPECT_TRUE(popover.isVisible());
    EXPECT_TRUE(demo.monitor->isOpen());
    EXPECT_EQ(popover.window()->width(), 380);
    const int before = popover.window()->height();
    EXPECT_LT(before, 300);  // the first look
    EXPECT_EQ(before, int(popover.window()->contentItem()->childItems().at(0)->height()));

    ASSERT_TRUE(demo.refresh());
    ASSERT_TRUE(ViewTest::waitFor([&] { return popover.window()->height() == 680; }));
    popover.hide();
    EXPECT_FALSE(demo.monitor->isOpen());
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join("\n").toStdString();
}

TEST_F(PopoverX11, SitsFourPixelsUnderAReservedTopStrip) {
    ViewTest::DemoMonitor demo;
    Quendle::PopoverWindow popover(demo.monitor.get());
    popover.setScreenArea([] { return Area{QRect(0, 0, 1280, 800), QRect(0, 28, 1280, 772)}; });
    popover.show(QRect(1000, 2, 24, 24));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover.window()));
    ASSERT_TRUE(ViewTest::waitFor([&] { return popover.window()->y() == 32; }));
    EXPECT_EQ(popover.window()->x(), 1011 - 190);

    // Moved off its place, it comes back; its size stays.
    const QSize size = popover.window()->size();
    popover.window()->setY(120);
    ASSERT_TRUE(ViewTest::waitFor([&] { return popover.window()->y() == 32; }));
    EXPECT_EQ(popover.window()->size(), size);
}

TEST_F(PopoverX11, OnALowScreenItFitsBesideItsTrayIconWithItsFooter) {
    // A 1024 x 600 screen: the icon in a top panel, then in a bottom one. The content (the demo's
    // measurement, taller than the screen) grows after the window opened; the window stays
    // inside the screen beside the icon, its bottom edge by an icon below it, and the footer
    // ends where the window ends.
    const struct {
        const char* name;
        QRect available, icon;
        int top, bottom;  // where the window's edges must lie
    } cases[] = {
        {"top panel", QRect(0, 0, 1024, 600), QRect(1001, 1, 22, 22), 27, 596},
        {"bottom panel", QRect(0, 0, 1024, 576), QRect(1001, 577, 22, 22), 4, 572},
    };
    for (const auto& c : cases) {
        ViewTest::DemoMonitor demo(false);
        Quendle::PopoverWindow popover(demo.monitor.get());
        popover.setScreenArea([&] { return Area{QRect(0, 0, 1024, 600), c.available}; });
        popover.show(c.icon);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popover.window())) << c.name;
        ASSERT_TRUE(demo.refresh()) << c.name;
        QQuickWindow* w = popover.window();
        ASSERT_TRUE(ViewTest::waitFor([&] { return w->height() == c.bottom - c.top; }))
            << c.name << ": " << w->height();
        ASSERT_TRUE(ViewTest::waitFor([&] { return w->y() == c.top; })) << c.name << ": " << w->y();
        auto* root = qobject_cast<QQuickView*>(w)->rootObject();
        QQuickItem* footer = ViewTest::byName(root, "footer");
        ASSERT_TRUE(footer) << c.name;
        EXPECT_EQ(footer->mapToScene(QPointF(0, footer->height())).y(), w->height()) << c.name;
        popover.hide();
    }
}

TEST_F(PopoverX11, StaysWhereItIsWithoutAReservedStrip) {
    ViewTest::DemoMonitor demo;
    Quendle::PopoverWindow popover(demo.monitor.get());
    popover.setScreenArea([] { return Area{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800)}; });
    popover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover.window()));
    popover.window()->setY(120);
    ASSERT_TRUE(ViewTest::waitFor([&] { return popover.window()->y() == 120; }));
    ViewTest::waitFor([] { return false; }, 200);
    EXPECT_EQ(popover.window()->y(), 120);
}

TEST_F(PopoverX11, HidesWhenTheFocusLeaves) {
    ViewTest::DemoMonitor demo;
    Quendle::PopoverWindow popover(demo.monitor.get());
    popover.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(popover.window()));
    EXPECT_TRUE(demo.monitor->isOpen());

    QWindow other;
    other.setGeometry(100, 400, 200, 100);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(ViewTest::waitFor([&] { return !popover.isVisible(); }));
    EXPECT_FALSE(demo.monitor->isOpen());

    // The tray click that took the focus away does not open it again at once; a later one does.
    popover.toggle();
    EXPECT_FALSE(popover.isVisible());
    ViewTest::waitFor([] { return false; }, 350);
    popover.toggle();
    EXPECT_TRUE(popover.isVisible());
}

TEST_F(PopoverX11, AnOrdinaryWindowStaysWhenTheFocusLeaves) {
    // Without a tray icon nothing could open the popover again, so it does not hide.
    ViewTest::DemoMonitor demo;
    Quendle::PopoverWindow popover(demo.monitor.get());
    popover.useAsOrdinaryWindow();
    popover.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(popover.window()));
    EXPECT_FALSE(popover.window()->flags().testFlag(Qt::FramelessWindowHint));

    QWindow other;
    other.setGeometry(100, 400, 200, 100);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ViewTest::waitFor([] { return false; }, 200);
    EXPECT_TRUE(popover.isVisible());
    EXPECT_TRUE(demo.monitor->isOpen());
}

namespace {

QQuickItem* popoverRoot(Quendle::PopoverWindow& popover) {
    auto* view = qobject_cast<QQuickView*>(popover.window());
    return view ? view->rootObject() : nullptr;
}

// Shows the popover and waits until its content has settled (its height stops changing).
bool showSettled(Quendle::PopoverWindow& popover) {
    popover.show();
    if (!popover.window() || !QTest::qWaitForWindowExposed(popover.window())) return false;
    int height = -1;
    ViewTest::waitFor(
        [&] {
            const bool same = popover.window()->height() == height;
            height = popover.window()->height();
            return same;
        },
        600);
    ViewTest::waitFor([] { return false; }, 400);
    return true;
}

}  // namespace

TEST_F(PopoverX11, IsBuiltOnTheFirstOpenAndRebuiltAfterItStayedHidden) {
    using namespace std::chrono_literals;
    ViewTest::Warnings warnings;
    ViewTest::DemoMonitor demo;
    const auto windowsBefore = QGuiApplication::topLevelWindows().size();
    Quendle::PopoverWindow popover(demo.monitor.get());
    popover.setReleaseDelay(100ms);

    // Nothing is built before the first open, not even by a hide.
    EXPECT_EQ(popover.window(), nullptr);
    popover.hide();
    EXPECT_EQ(popover.window(), nullptr);
    EXPECT_EQ(QGuiApplication::topLevelWindows().size(), windowsBefore);
    EXPECT_FALSE(popover.isVisible());

    // The person opens the details and picks the last hour (both kept in the user defaults).
    ASSERT_TRUE(showSettled(popover));
    const QStringList closedDetails = ViewTest::texts(popoverRoot(popover));
    Quendle::Defaults::shared().setShowDetails(true);
    Quendle::Defaults::shared().setHistoryRange(1);
    ViewTest::waitFor([] { return false; }, 400);
    const QStringList shown = ViewTest::texts(popoverRoot(popover));
    EXPECT_TRUE(shown.contains("The last hour")) << shown.join(" | ").toStdString();
    EXPECT_NE(shown, closedDetails);

    // Opened again within the delay, it is the same window; it is not released while shown.
    QPointer<QQuickWindow> first = popover.window();
    popover.hide();
    popover.show();
    ViewTest::waitFor([] { return false; }, 300);
    EXPECT_EQ(popover.window(), first.data());
    EXPECT_TRUE(popover.isVisible());

    // Hidden past the delay, the window and everything in it are gone.
    popover.hide();
    EXPECT_TRUE(first);
    ASSERT_TRUE(ViewTest::waitFor([&] { return first.isNull(); }));
    EXPECT_EQ(popover.window(), nullptr);
    EXPECT_FALSE(popover.isVisible());
    EXPECT_FALSE(demo.monitor->isOpen());
    EXPECT_EQ(QGuiApplication::topLevelWindows().size(), windowsBefore);

    // The next open shows the same: the current state's texts, the details open, the last hour.
    ASSERT_TRUE(showSettled(popover));
    EXPECT_TRUE(demo.monitor->isOpen());
    EXPECT_EQ(popover.window()->width(), 380);
    EXPECT_EQ(ViewTest::texts(popoverRoot(popover)), shown);
    EXPECT_EQ(ViewTest::byName(popoverRoot(popover), "rangePicker")->property("selected").toInt(), 0);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join("\n").toStdString();
}
