// The card kit, the glass rules and the glyph table.
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "Quendle/app/Views.h"
#include "Quendle/views/CardKit.h"
#include "Quendle/views/Glass.h"
#include "Quendle/views/Glyphs.h"
#include "Support.h"

using namespace Quendle;

TEST(KeepingUnits, ReplacesOnlyTheSpaceBetweenADigitAndOneOfTheFiveUnits) {
    // U+00A0 in UTF-8, two bytes in place of the plain space's one. Text doesn't wrap at it, which
    // keeps a number on the same line as its unit.
    const std::string nbsp = "\xC2\xA0";
    // The first three rows cover the five units: GB, cores, days, MB and TB. The character before
    // the space has to be a digit, as the 2 of "6.2" is, and a comma right after the unit does no
    // harm. The other rows come back unchanged.
    const struct {
        std::string in, out;
    } cases[] = {
        {"Using 6.2 GB now", "Using 6.2" + nbsp + "GB now"},
        {"12 cores, 3 days", "12" + nbsp + "cores, 3" + nbsp + "days"},
        {"1 GB and 2 MB and 4 TB", "1" + nbsp + "GB and 2" + nbsp + "MB and 4" + nbsp + "TB"},
        {"16GB", "16GB"},              // no space
        {"16  GB", "16  GB"},          // two spaces
        {"16 gb", "16 gb"},            // letter case counts
        {"GB 16", "GB 16"},            // unit before the number
        {"8 hours", "8 hours"},        // not one of the five
        {"about a GB", "about a GB"},  // no digit before
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CardKit::keepingUnits(c.in), c.out) << c.in;
}

TEST(GlassRules, FlagsDecideGlassBackdropAndTint) {
    // --clear-shot turns the glass off as well and leaves the backdrop fully transparent, with a
    // card tint of 0.42 instead. Without glass and without that flag the backdrop is opaque.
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
        // The two answers are fed on into the opacities, as backdropOpacity() takes both: glass
        // gives 0.82, neither gives 1, clear gives 0.
        const bool glass = Glass::glassAllowed(c.args), clear = Glass::clearShot(c.args);
        EXPECT_EQ(glass, c.glass);
        EXPECT_EQ(clear, c.clear);
        EXPECT_DOUBLE_EQ(Glass::backdropOpacity(glass, clear), c.backdrop);
        EXPECT_DOUBLE_EQ(Glass::cardTintOpacity(clear), c.tint);
    }
}

TEST(Glyphs, EverySymbolTheViewsNameHasAGlyphInTheIconFont) {
    // The names the popover's views, lookups and tables use.
    const char* used[] = {"checklist",
                          "chart.bar.horizontal.page",
                          "gauge.with.dots.needle.50percent",
                          "gauge.with.dots.needle.67percent",
                          "square.stack.3d.up",
                          "chart.xyaxis.line",
                          "sensor",
                          "memorychip",
                          "arrow.left.arrow.right",
                          "cpu",
                          "thermometer.medium",
                          "internaldrive",
                          "clock",
                          "arrow.down",
                          "arrow.up",
                          "magnifyingglass",
                          "photo",
                          "icloud",
                          "clock.arrow.circlepath",
                          "arrow.down.circle",
                          "macwindow",
                          "checkmark.shield",
                          "iphone",
                          "shippingbox",
                          "app",
                          "apple.logo",
                          "terminal",
                          "globe",
                          "thermometer.high",
                          "square.stack",
                          "arrow.clockwise",
                          "exclamationmark.triangle.fill",
                          "checkmark",
                          "checkmark.circle",
                          "sparkles",
                          "gearshape",
                          "power",
                          "power.circle",
                          "chevron.down",
                          "fan",
                          "lock"};
    for (const char* name : used) EXPECT_TRUE(Glyphs::codePoint(name).has_value()) << name;
    EXPECT_FALSE(Glyphs::codePoint("Checklist").has_value());

    QFont font{QString::fromUtf8(Glyphs::family.data())};
    // Qt quietly takes another font when the family is missing. QFontInfo names the font really in
    // use, so without this check the loop below would question the wrong one.
    ASSERT_EQ(QFontInfo(font).family(), QString::fromUtf8(Glyphs::family.data())) << "icon font not installed";
    // A QFont may borrow missing characters from other fonts; the raw font answers for its own
    // characters alone.
    const QRawFont raw = QRawFont::fromFont(font);
    for (const auto& e : Glyphs::table())
        EXPECT_TRUE(raw.supportsCharacter(QChar(e.codePoint))) << std::string(e.symbol) << " -> " << e.material;
}

namespace {

// Every entry of the glyph table in a grid, its glyph over its symbol name and its icon font name,
// as a person checks that each reads as what it names.
struct GlyphSheet {
    // The glyph box is as wide as it is high and takes the top 64 of a cell's 100 pixels, which
    // leaves 36 for the two label lines.
    static constexpr int columns = 6, cellWidth = 200, cellHeight = 100, glyphBox = 64;
    QImage image;
    // Adding columns - 1 before dividing rounds the rows up: 13 entries give (13 + 5) / 6 = 3
    // rows, so a picture of 1200 by 300.
    explicit GlyphSheet(const std::vector<Glyphs::Entry>& entries)
        : image(columns * cellWidth, int((entries.size() + columns - 1) / columns) * cellHeight,
                QImage::Format_ARGB32) {
        // A new QImage holds undefined pixels, so it must be filled before drawing. The dark grey,
        // 50 of 255, also stays well under the 128 above which litPixels() counts.
        image.fill(QColor(0x32, 0x32, 0x32));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::white);
        QFont icon{QString::fromUtf8(Glyphs::family.data())};
        // At 48 pixels in a box of 64 the glyph has some room around it, so its edges aren't cut
        // off when the box is copied out.
        icon.setPixelSize(48);
        QFont label("Inter");
        label.setPixelSize(13);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // The local variable hides the method of the same name, even within its own
            // initializer, hence the this->.
            const QRect cell = this->cell(i);
            p.setFont(icon);
            p.drawText(glyphRect(i), Qt::AlignCenter, QString(QChar(entries[i].codePoint)));
            p.setFont(label);
            // The labels start where the glyph box ends, so glyph() copies no text. Otherwise two
            // equal glyphs with different names would count as different pictures.
            p.drawText(cell.adjusted(4, glyphBox, -4, 0), Qt::AlignHCenter | Qt::AlignTop,
                       QString::fromUtf8(entries[i].symbol.data(), qsizetype(entries[i].symbol.size())) + "\n" +
                           QString::fromUtf8(entries[i].material.data(), qsizetype(entries[i].material.size())));
        }
    }
    // Cells fill row by row: entry 7 is in column 1 of row 1, at x = 200 and y = 100.
    QRect cell(std::size_t i) const {
        return {int(i % columns) * cellWidth, int(i / columns) * cellHeight, cellWidth, cellHeight};
    }
    // The box is centred across the cell, (200 - 64) / 2 = 68 pixels in, and sits at its top. The
    // offset is the same in each cell, so equal glyphs give equal pictures.
    QRect glyphRect(std::size_t i) const {
        const QRect c = cell(i);
        return {c.x() + (cellWidth - glyphBox) / 2, c.y(), glyphBox, glyphBox};
    }
    QImage glyph(std::size_t i) const { return image.copy(glyphRect(i)); }
};

// Counts the pixels lighter than mid-grey; the comparison adds 1 or 0 for each. An empty box on
// the sheet's dark ground gives 0.
int litPixels(const QImage& image) {
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) lit += qGray(image.pixel(x, y)) > 0x80;
    return lit;
}

// The code point of a glyph by its name in the installed font's own list of names.
std::optional<char16_t> fontCodePoint(const QString& name) {
    // Gives no value when the list isn't installed or doesn't have the name, so comparing with a
    // table entry then fails. The file is read again on each call.
    QFile list("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss");
    if (!list.open(QIODevice::ReadOnly)) return std::nullopt;
    // The name goes into the pattern as it stands, so it must be free of characters with a meaning
    // in regular expressions. The quotes around it keep a short name from matching inside a longer
    // one.
    const auto match = QRegularExpression("\"" + name + "\": ([0-9a-f]+),").match(QString::fromUtf8(list.readAll()));
    if (!match.hasMatch()) return std::nullopt;
    // The list gives the code in hexadecimal. The cast keeps 16 bits, enough for codes up to FFFF,
    // and matches the single QChar the sheet draws for an entry.
    return char16_t(match.captured(1).toUInt(nullptr, 16));
}

}  // namespace

TEST(Glyphs, EveryEntryDrawsAGlyphOfItsOwnAndTheNamedOnesReadAsTheirThing) {
    QFont font{QString::fromUtf8(Glyphs::family.data())};
    ASSERT_EQ(QFontInfo(font).family(), QString::fromUtf8(Glyphs::family.data())) << "icon font not installed";
    const auto& table = Glyphs::table();
    const GlyphSheet sheet(table);
    // The sheet is saved for a person to look at only when the variable is set; the checks below
    // run on the picture in memory either way.
    if (const QByteArray dir = qgetenv("QUENDLE_RENDER_DIR"); !dir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        EXPECT_TRUE(sheet.image.save(QString::fromLocal8Bit(dir) + "/glyphs.png"));
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        const QImage glyph = sheet.glyph(i);
        // The box has 64 * 64 = 4096 pixels, so 40 is about one in a hundred: enough to tell a
        // thin glyph from an empty box.
        EXPECT_GT(litPixels(glyph), 40) << std::string(table[i].symbol) << " draws (almost) nothing";
        // Stopping at i compares each pair once and leaves out a glyph with itself. Two symbols
        // that share a code point fail here.
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(glyph, sheet.glyph(j))
                << std::string(table[i].symbol) << " looks like " << std::string(table[j].symbol);
    }
    // The name in the table is the font's name of the glyph it gives.
    for (const auto& e : table)
        EXPECT_EQ(fontCodePoint(QString::fromUtf8(e.material.data(), qsizetype(e.material.size()))), e.codePoint)
            << std::string(e.symbol) << " -> " << e.material;
    // A fan is blades that move air, not a toy car; an app is a window, not a tick box.
    EXPECT_EQ(Glyphs::codePoint("fan"), fontCodePoint("wind_power"));
    EXPECT_EQ(Glyphs::codePoint("app"), fontCodePoint("web_asset"));
}

TEST(Fonts, InterResolvesForTheText) {
    QFont inter("Inter");
    EXPECT_EQ(QFontInfo(inter).family(), "Inter");
    const QRawFont raw = QRawFont::fromFont(inter);
    // The text includes the no-break space that keepingUnits() puts before a unit; a font without
    // it would have to borrow that character from another.
    for (QChar c : QString("Checked at 14:05 \u00A0GB")) EXPECT_TRUE(raw.supportsCharacter(c)) << int(c.unicode());
}

TEST(CardKitViews, LoadWithoutWarnings) {
    // Set up before the engine, so that warnings raised while the text is parsed and the items are
    // created are collected too.
    ViewTest::Warnings warnings;
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The address passed with the text tells QML where it belongs. The text imports QtQuick alone,
    // so SectionLabel, Card and the other kit types are looked up beside that address.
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
        })",
                      Quendle::Views::url("KitPreview"));
    // create() gives null when the text has an error, and otherwise an object the caller owns.
    // Declared after the engine, the pointer is destroyed before it.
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
    const double ones = ViewTest::byName(root, "ones")->implicitWidth(),
                 eights = ViewTest::byName(root, "eights")->implicitWidth();
    // Two items that failed to lay out would both be 0 wide and so equal; this rules that out
    // before the widths are compared.
    EXPECT_GT(ones, 0);
    EXPECT_DOUBLE_EQ(ones, eights);
}
