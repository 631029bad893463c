// Pictures of the demo popover at a device pixel ratio of 2 (run by the views_renders test, which
// sets the scale), written for a person to look at and checked for what they show: the items in
// their places and drawn there, as it opens, with the first card confirming, scrolled to the end,
// with the details, the settings panel and the first look.
#include <QDir>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QQuickItem>

#include <gtest/gtest.h>

#include "DemoPopover.h"
#include "Support.h"

using ViewTest::byName;
using ViewTest::byText;

namespace {

QString renderDir() {
    const QByteArray dir = qgetenv("QUENDLE_RENDER_DIR");
    return dir.isEmpty() ? QDir::tempPath() + "/quendle-renders" : QString::fromLocal8Bit(dir);
}

// The window once the springs have settled, saved as NAME.png; twice the point size.
QImage save(QQuickWindow& window, const QString& name) {
    ViewTest::waitFor([] { return false; }, 400);
    const QImage image = window.grabWindow().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(image.size(), window.size() * 2) << name.toStdString();
    QDir().mkpath(renderDir());
    EXPECT_TRUE(image.save(renderDir() + "/" + name + ".png")) << name.toStdString();
    return image;
}

// An item's place in the picture, in pixels.
QRect pixels(const QQuickItem* item) {
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return QRectF(r.topLeft() * 2, r.size() * 2).toAlignedRect();
}

// How many pixels of the area pass the test.
int count(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
    int n = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) n += test(image.pixelColor(x, y));
    return n;
}
bool bright(QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }
bool red(QColor c) { return c.red() > 220 && c.green() < 110 && c.blue() < 100; }
// The prominent button's fill: white at 0.92 over a card.
bool prominent(QColor c) { return c.red() >= 228 && c.red() <= 246 && qAbs(c.red() - c.blue()) <= 2; }

// Whether a 20 x 10 block of the area passes the test in every pixel (a fill, not text).
bool filledBlock(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y + 10 <= inside.bottom() + 1; y += 2)
        for (int x = inside.left(); x + 20 <= inside.right() + 1; x += 2)
            if (count(image, QRect(x, y, 20, 10), test) == 200) return true;
    return false;
}

// Text (primary or secondary) drawn in the item's place.
void expectDrawn(const QImage& image, const QQuickItem* item, const char* what, int atLeast = 20) {
    ASSERT_TRUE(item) << what;
    EXPECT_TRUE(ViewTest::shown(item)) << what;
    EXPECT_GE(count(image, pixels(item), [](QColor c) { return c.lightness() > 120; }), atLeast) << what;
}

QObject* popoverModel(QQuickView& view) { return view.rootObject()->property("popover").value<QObject*>(); }

}  // namespace

TEST(PopoverRender, DemoPopoverOpenAndConfirming) {
    ViewTest::DemoMonitor demo;
    auto view = ViewTest::show("PopoverView", {{"monitor", QVariant::fromValue<QObject*>(demo.monitor.get())}});
    if (view->devicePixelRatio() != 2) GTEST_SKIP() << "renders run at a device pixel ratio of 2 (views_renders)";
    auto* root = view->rootObject();
    auto* scroll = byName(root, "scroll");
    ASSERT_TRUE(scroll);

    // As it opens: 380 x 680 points, the headline, the red memory ring, the four footer symbols.
    const QImage opened = save(*view, "popover");
    EXPECT_EQ(opened.size(), QSize(760, 1360));
    expectDrawn(opened, byName(root, "headline"), "headline", 400);
    auto* memoryRing = byName(root, "ringDial");
    ASSERT_TRUE(memoryRing);
    EXPECT_GT(count(opened, pixels(memoryRing), red), 500) << "the memory ring is not red";
    for (const char* button : {"copyForAI", "refresh", "settings", "quit"})
        EXPECT_GT(count(opened, pixels(byName(root, button)), bright), 30) << button << " shows no symbol";
    // The divider between the scroll area and the footer.
    const int divider = int(scroll->height() * 2);
    EXPECT_GT(opened.pixelColor(380, divider).lightness(), opened.pixelColor(380, divider - 6).lightness());
    EXPECT_FALSE(filledBlock(opened, QRect(0, 0, 760, divider), prominent)) << "a prominent button before any question";

    // The first card with a fix asks for confirmation: its question and a prominent confirm button.
    const auto& recommendations = demo.monitor->diagnosis()->recommendations;
    auto first = std::find_if(recommendations.begin(), recommendations.end(),
                              [](const auto& f) { return f.action.has_value(); });
    ASSERT_NE(first, recommendations.end());
    demo.monitor->ask(*first);
    const QImage confirming = save(*view, "popover-confirming");
    auto* card = byName(root, QString::fromStdString("card:" + first->id));
    ASSERT_TRUE(card);
    expectDrawn(confirming, byName(card, "question"), "question", 200);
    auto* confirm = byName(card, "confirmButton");
    ASSERT_TRUE(confirm);
    const QRect confirmPixels = pixels(confirm);
    EXPECT_TRUE(filledBlock(confirming, confirmPixels, prominent)) << "the confirm button is not drawn prominent";
    expectDrawn(confirming, byText(card, "Cancel"), "Cancel");

    // Scrolled to the end: the details switch is the last thing, the footer stays as it was.
    scroll->setProperty("contentY", scroll->property("contentHeight").toDouble() - scroll->height());
    const QImage bottom = save(*view, "popover-confirming-bottom");
    expectDrawn(bottom, byText(root, "Show measurements"), "details switch");
    const QRect buttons = pixels(byName(root, "copyForAI")).united(pixels(byName(root, "quit")));
    EXPECT_EQ(bottom.copy(buttons), opened.copy(buttons)) << "the footer moved with the scroll area";

    // With the measurement details shown, scrolled to the end: the last fan card.
    popoverModel(*view)->setProperty("showDetails", true);
    ViewTest::waitFor([] { return false; }, 400);  // the details come in
    scroll->setProperty("contentY", scroll->property("contentHeight").toDouble() - scroll->height());
    const QImage details = save(*view, "popover-details-bottom");
    auto* rightFan = byText(root, "Right fan");
    expectDrawn(details, rightFan, "Right fan");
    EXPECT_LE(pixels(rightFan).bottom(), divider) << "the last fan card is under the footer";
    EXPECT_EQ(details.copy(buttons), opened.copy(buttons));

    // The settings panel, opened from the footer: 300 points wide, the source line on it.
    ViewTest::click(*view, byName(root, "settings"));
    QQuickWindow* panel = nullptr;
    ViewTest::waitFor([&] {
        for (auto* w : QGuiApplication::topLevelWindows())
            if (w->transientParent() == view.get() && w->isVisible()) panel = qobject_cast<QQuickWindow*>(w);
        return panel != nullptr;
    });
    ASSERT_TRUE(panel);
    const QImage settings = save(*panel, "popover-settings");
    EXPECT_EQ(settings.width(), 600);
    ASSERT_TRUE(ViewTest::waitFor(
        [&] { return byText(panel->contentItem(), popoverModel(*view)->property("sourceLine").toString()); }));
    expectDrawn(settings, byText(panel->contentItem(), popoverModel(*view)->property("sourceLine").toString()),
                "source line", 200);

    // Before the first measurement: the first-look card in a popover as short as its content.
    ViewTest::DemoMonitor empty(false);
    auto firstLook = ViewTest::show("PopoverView", {{"monitor", QVariant::fromValue<QObject*>(empty.monitor.get())}});
    const QImage look = save(*firstLook, "popover-first-look");
    EXPECT_EQ(look.width(), 760);
    EXPECT_LT(look.height(), 2 * 300);
    expectDrawn(look, byText(firstLook->rootObject(), "Taking a first look. This takes a second."), "first look", 200);
    expectDrawn(look, byText(firstLook->rootObject(), "Checking your Mac"), "Checking your Mac", 200);
    empty.release();
}
