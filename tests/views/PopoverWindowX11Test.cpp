// The popover window on a real X server (run by the views_x11 test under xvfb-run): it opens, follows
// its content's height, sits 4 px under a reserved top strip, and hides when the focus leaves it.
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "DemoPopover.h"
#include "Quendle/app/PopoverWindow.h"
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
