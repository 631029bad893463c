// Offscreen rendering: picture sizes at two pixels per point, transparency where nothing is
// drawn, and destinations that cannot be written.
#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>

#include "Quendle/dev/Render.h"
#include "tests/dev/DevSupport.h"

namespace {

using namespace Quendle::PopoverSnapshot;

// The picture's size comes from the root item's implicit size, 100 by 20 points. Points 50 to 60
// and everything right of 70 are left undrawn, for the transparency checks.
View strip() {
    View v;
    v.qml = R"(
        import QtQuick
        Item {
            implicitWidth: 100; implicitHeight: 20
            Rectangle { x: 0; y: 0; width: 50; height: 20; color: "#ff0000" }
            Rectangle { x: 60; y: 5; width: 10; height: 10; radius: 5; color: "#0000ff" }
        }
    )";
    return v;
}

TEST(RenderView, TwicePointSizeAndTransparentWhereNothingIsDrawn) {
    QTemporaryDir dir;
    const QString path = dir.filePath("strip.png");
    DevSupport::wait([&](auto done) { renderView(strip(), Appearance::dark, path, done); });

    QImage image(path);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(200, 40));
    // 144 pixels per inch, twice the 72 points of an inch: 144 / 0.0254 is about 5669 per metre.
    EXPECT_NEAR(image.dotsPerMeterX(), 5669, 1);  // states two pixels per point
    // Pixels are twice the points: (20, 20) is point (10, 10) in the red half, (130, 20) is the
    // blue circle's centre at (65, 10), (190, 20) lies right of both shapes and (105, 2) in the
    // gap between them.
    EXPECT_EQ(image.pixelColor(20, 20), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(130, 20), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(190, 20).alpha(), 0);
    EXPECT_EQ(image.pixelColor(105, 2).alpha(), 0);
    // Nothing but the picture is left in the folder (the temporary file was renamed).
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"strip.png"});
}

TEST(RenderView, BackgroundFillsTheFrame) {
    QTemporaryDir dir;
    View v = strip();
    v.background = windowBackground(Appearance::dark);
    const QString path = dir.filePath("natural.png");
    DevSupport::wait([&](auto done) { renderView(v, Appearance::dark, path, done); });
    QImage image(path);
    ASSERT_EQ(image.size(), QSize(200, 40));
    // The same pixel is fully transparent in the test above, so its colour can only come from the
    // background.
    EXPECT_EQ(image.pixelColor(190, 20), QColor(0x32, 0x32, 0x32));
}

TEST(RenderView, DestinationThatCannotBeWrittenLeavesNoFile) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("no/such/folder/strip.png");
    DevSupport::wait([&](auto done) { renderView(strip(), Appearance::dark, missing, done); });
    EXPECT_FALSE(QFileInfo::exists(missing));
    // Not even the first missing folder, "no", may be created.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // A destination that is a folder is not replaced and nothing is left beside it.
    const QString folder = dir.filePath("taken.png");
    ASSERT_TRUE(QDir().mkpath(folder));
    DevSupport::wait([&](auto done) { renderView(strip(), Appearance::dark, folder, done); });
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Hidden entries are listed as well, so a leftover temporary file with a leading dot would
    // show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"taken.png"});
}

TEST(RenderView, ViewThatCannotBeBuiltWritesNothingAndReturns) {
    QTemporaryDir dir;
    View v;
    // The text after the brace is a syntax error, so no item can be made from it. The failure must
    // still lead to `done` and leave no file behind.
    v.qml = "import QtQuick\nItem { this is not QML }";
    const QString path = dir.filePath("broken.png");
    DevSupport::wait([&](auto done) { renderView(v, Appearance::dark, path, done); });
    EXPECT_FALSE(QFileInfo::exists(path));
}

}  // namespace
