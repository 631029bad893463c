// The card kit, the glass rules and the glyph table.
#include <QFontDatabase>
#include <QFontInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRawFont>

#include <gtest/gtest.h>

#include "Quendle/views/CardKit.h"
#include "Quendle/views/Glass.h"
#include "Quendle/views/Glyphs.h"
#include "Support.h"

using namespace Quendle;

TEST(KeepingUnits, ReplacesOnlyTheSpaceBetweenADigitAndOneOfTheFiveUnits) {
    const std::string nbsp = "\xC2\xA0";
    const struct { std::string in, out; } cases[] = {
        {"Using 6.2 GB now", "Using 6.2" + nbsp + "GB now"},
        {"12 cores, 3 days", "12" + nbsp + "cores, 3" + nbsp + "days"},
        {"1 GB and 2 MB and 4 TB", "1" + nbsp + "GB and 2" + nbsp + "MB and 4" + nbsp + "TB"},
        {"16GB", "16GB"},                 // no space
        {"16  GB", "16  GB"},             // two spaces
        {"16 gb", "16 gb"},               // letter case counts
        {"GB 16", "GB 16"},               // unit before the number
        {"8 hours", "8 hours"},           // not one of the five
        {"about a GB", "about a GB"},     // no digit before
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CardKit::keepingUnits(c.in), c.out) << c.in;
}

TEST(GlassRules, FlagsDecideGlassBackdropAndTint) {
    const struct {
        std::vector<std::string> args;
        bool glass, clear;
        double backdrop, tint;
    } cases[] = {
        {{"quendle"}, true, false, 0.82, 0},
        {{"quendle", "--demo", "--snapshot", "/tmp/x"}, false, false, 1, 0},
        {{"quendle", "--clear-shot"}, false, true, 0, 0.42},
        {{"quendle", "--snapshot=x", "-clear-shot"}, true, false, 0.82, 0},  // flags count only when exact
    };
    for (const auto& c : cases) {
        const bool glass = Glass::glassAllowed(c.args), clear = Glass::clearShot(c.args);
        EXPECT_EQ(glass, c.glass);
        EXPECT_EQ(clear, c.clear);
        EXPECT_DOUBLE_EQ(Glass::backdropOpacity(glass, clear), c.backdrop);
        EXPECT_DOUBLE_EQ(Glass::cardTintOpacity(clear), c.tint);
    }
}

TEST(Glyphs, EverySymbolTheViewsNameHasAGlyphInTheIconFont) {
    // The names the popover's views, lookups and tables use.
    const char* used[] = {
        "checklist", "chart.bar.horizontal.page", "gauge.with.dots.needle.50percent",
        "gauge.with.dots.needle.67percent", "square.stack.3d.up", "chart.xyaxis.line", "sensor",
        "memorychip", "arrow.left.arrow.right", "cpu", "thermometer.medium", "internaldrive", "clock",
        "arrow.down", "arrow.up", "magnifyingglass", "photo", "icloud", "clock.arrow.circlepath",
        "arrow.down.circle", "macwindow", "checkmark.shield", "iphone", "shippingbox", "app",
        "apple.logo", "terminal", "globe", "thermometer.high", "square.stack", "arrow.clockwise",
        "exclamationmark.triangle.fill", "checkmark", "checkmark.circle", "sparkles", "gearshape",
        "power", "power.circle", "chevron.down", "fan", "lock"};
    for (const char* name : used) EXPECT_TRUE(Glyphs::codePoint(name).has_value()) << name;
    EXPECT_FALSE(Glyphs::codePoint("Checklist").has_value());

    QFont font{QString::fromUtf8(Glyphs::family.data())};
    ASSERT_EQ(QFontInfo(font).family(), QString::fromUtf8(Glyphs::family.data())) << "icon font not installed";
    const QRawFont raw = QRawFont::fromFont(font);
    for (const auto& e : Glyphs::table())
        EXPECT_TRUE(raw.supportsCharacter(QChar(e.codePoint))) << std::string(e.symbol) << " -> " << e.material;
}

TEST(Fonts, InterResolvesForTheText) {
    QFont inter("Inter");
    EXPECT_EQ(QFontInfo(inter).family(), "Inter");
    const QRawFont raw = QRawFont::fromFont(inter);
    for (QChar c : QString("Checked at 14:05 \u00A0GB")) EXPECT_TRUE(raw.supportsCharacter(c)) << int(c.unicode());
}

TEST(CardKitViews, LoadWithoutWarnings) {
    ViewTest::Warnings warnings;
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        Column {
            width: 348; spacing: 8
            SectionLabel { text: "What to do"; symbol: "checklist" }
            SectionLabel { text: "No symbol" }
            NoteCard { width: parent.width; text: "Quit Safari. About 2.1 GB is free again." }
            Card { width: parent.width; Words { text: "Inside a card" } }
            Vital { width: parent.width; label: "Memory free"; value: "0.2 GB"; sub: "Pressure critical"; alert: true; symbol: "memorychip" }
            GlassButton { text: "Quit" }
            GlassButton { text: "Quit"; prominent: true }
            GlassButton { iconOnly: true; symbol: "gearshape"; toolTip: "Settings" }
            MonoText { objectName: "ones"; text: "111"; style: "headline" }
            MonoText { objectName: "eights"; text: "888"; style: "headline" }
            Spinner {}
        })", QUrl("qrc:/views/qml/KitPreview.qml"));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join("\n").toStdString();
    auto* root = qobject_cast<QQuickItem*>(object.get());
    // The label without a symbol starts at its left edge: no gap for the missing symbol.
    auto* plain = ViewTest::byText(root, "No symbol");
    ASSERT_TRUE(plain);
    EXPECT_DOUBLE_EQ(plain->x(), 0);
    // A card stretches its content to its width less 12 points on each side.
    auto* inside = ViewTest::byText(root, "Inside a card");
    ASSERT_TRUE(inside);
    EXPECT_DOUBLE_EQ(inside->width(), 348 - 24);
    // Figures take equal widths whatever their digits.
    const double ones = ViewTest::byName(root, "ones")->implicitWidth(), eights = ViewTest::byName(root, "eights")->implicitWidth();
    EXPECT_GT(ones, 0);
    EXPECT_DOUBLE_EQ(ones, eights);
}
