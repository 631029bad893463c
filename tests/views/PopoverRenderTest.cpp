// Pictures of the demo popover at a device pixel ratio of 2 (run by the views_renders test, which
// sets the scale), for a person to look at: as it opens, and with the first card confirming.
#include <QDir>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QQuickItem>

#include <gtest/gtest.h>

#include "DemoPopover.h"
#include "Support.h"

namespace {

QString renderDir() {
    const QByteArray dir = qgetenv("QUENDLE_RENDER_DIR");
    return dir.isEmpty() ? QDir::tempPath() + "/quendle-renders" : QString::fromLocal8Bit(dir);
}

void save(QQuickView& view, const QString& name) {
    ViewTest::waitFor([] { return false; }, 400);  // let the springs settle
    const QImage image = ViewTest::grab(view);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 760);
    QDir().mkpath(renderDir());
    ASSERT_TRUE(image.save(renderDir() + "/" + name + ".png"));
}

QObject* root_popover(QQuickView& view) { return view.rootObject()->property("popover").value<QObject*>(); }

}  // namespace

TEST(PopoverRender, DemoPopoverOpenAndConfirming) {
    ViewTest::DemoMonitor demo;
    auto view = ViewTest::show("qrc:/views/qml/PopoverView.qml",
                               {{"monitor", QVariant::fromValue<QObject*>(demo.monitor.get())}});
    if (view->devicePixelRatio() != 2) GTEST_SKIP() << "renders run at a device pixel ratio of 2 (views_renders)";
    save(*view, "popover");

    const auto& recommendations = demo.monitor->diagnosis()->recommendations;
    auto first = std::find_if(recommendations.begin(), recommendations.end(), [](const auto& f) { return f.action.has_value(); });
    ASSERT_NE(first, recommendations.end());
    demo.monitor->ask(*first);
    save(*view, "popover-confirming");

    auto* scroll = ViewTest::byName(view->rootObject(), "scroll");
    ASSERT_TRUE(scroll);
    scroll->setProperty("contentY", scroll->property("contentHeight").toDouble() - scroll->height());
    save(*view, "popover-confirming-bottom");

    // With the measurement details shown, scrolled to the end.
    root_popover(*view)->setProperty("showDetails", true);
    ViewTest::waitFor([] { return false; }, 100);
    scroll->setProperty("contentY", scroll->property("contentHeight").toDouble() - scroll->height());
    save(*view, "popover-details-bottom");

    // The settings panel, opened from the footer.
    ViewTest::click(*view, ViewTest::byName(view->rootObject(), "settings"));
    QQuickWindow* panel = nullptr;
    ViewTest::waitFor([&] {
        for (auto* w : QGuiApplication::topLevelWindows())
            if (w->transientParent() == view.get() && w->isVisible()) panel = qobject_cast<QQuickWindow*>(w);
        return panel != nullptr;
    });
    ASSERT_TRUE(panel);
    ViewTest::waitFor([] { return false; }, 300);
    ASSERT_TRUE(panel->grabWindow().save(renderDir() + "/popover-settings.png"));

    ViewTest::DemoMonitor empty(false);
    auto first_look = ViewTest::show("qrc:/views/qml/PopoverView.qml",
                                     {{"monitor", QVariant::fromValue<QObject*>(empty.monitor.get())}});
    save(*first_look, "popover-first-look");
    empty.release();
}
