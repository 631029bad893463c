#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Quendle/app/MenuBarIcon.h"
#include "Quendle/app/Woosh.h"

using Corvane::Health;
namespace Woosh = Quendle::Woosh;
namespace Icon = Quendle::MenuBarIcon;

namespace {

double distance(Woosh::Point a, Woosh::Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

void expectDoubled(Woosh::Point small, Woosh::Point large, const char* what) {
    EXPECT_NEAR(large.x, 2 * small.x, 1e-9) << what;
    EXPECT_NEAR(large.y, 2 * small.y, 1e-9) << what;
}

}  // namespace

TEST(Woosh, AtSize36EveryCoordinateOfSize18Doubles) {
    for (double level : {0.64, 0.74, 0.84}) {
        const Woosh::Geometry a = Woosh::geometry(level, 18), b = Woosh::geometry(level, 36);
        expectDoubled(a.centre, b.centre, "centre");
        expectDoubled(a.tip, b.tip, "tip");
        EXPECT_NEAR(b.ringRadius, 2 * a.ringRadius, 1e-9);
        EXPECT_NEAR(b.ringWidth, 2 * a.ringWidth, 1e-9);
        EXPECT_NEAR(b.hubRadius, 2 * a.hubRadius, 1e-9);
        EXPECT_DOUBLE_EQ(b.angle, a.angle);
        EXPECT_DOUBLE_EQ(b.arcStart, a.arcStart);
        EXPECT_DOUBLE_EQ(b.arcEnd, a.arcEnd);
        for (int band = 0; band < 2; ++band) {
            ASSERT_EQ(a.bands[band].outline.size(), 66u);
            ASSERT_EQ(b.bands[band].outline.size(), 66u);
            for (std::size_t i = 0; i < 66; ++i)
                expectDoubled(a.bands[band].outline[i], b.bands[band].outline[i], "band");
            expectDoubled(a.bands[band].capCentre, b.bands[band].capCentre, "cap");
            EXPECT_NEAR(b.bands[band].capDiameter, 2 * a.bands[band].capDiameter, 1e-9);
        }
        // The figures a person can check on the drawing at 36.
        EXPECT_NEAR(b.ringRadius, 15.2, 1e-9);
        EXPECT_NEAR(b.ringWidth, 2.6, 1e-9);
        EXPECT_NEAR(distance(b.tip, b.centre), 12.6, 1e-9);
    }
}

TEST(Woosh, NeedleAndBandsFollowTheGeometry) {
    const double degree = std::acos(-1.0) / 180;
    // The three needle angles in use: calm and checking, busy, struggling.
    EXPECT_NEAR(Woosh::needleAngle(Icon::style(std::nullopt).level), 52.2, 1e-9);
    EXPECT_NEAR(Woosh::needleAngle(Icon::style(Health::calm).level), 52.2, 1e-9);
    EXPECT_NEAR(Woosh::needleAngle(Icon::style(Health::busy).level), 25.2, 1e-9);
    EXPECT_NEAR(Woosh::needleAngle(Icon::style(Health::struggling).level), -1.8, 1e-9);
    EXPECT_DOUBLE_EQ(Woosh::needleAngle(0), 225);
    EXPECT_DOUBLE_EQ(Woosh::needleAngle(1), -45);

    const Woosh::Geometry g = Woosh::geometry(0.84, 18);
    EXPECT_NEAR(g.tip.x, 9 + 6.3 * std::cos(-1.8 * degree), 1e-9);
    EXPECT_NEAR(g.tip.y, 9 + 6.3 * std::sin(-1.8 * degree), 1e-9);
    EXPECT_LT(g.tip.y, 9);  // slightly below the horizontal, to the right
    EXPECT_NEAR(g.arcStart - g.angle, 78.56, 0.01);
    // The needle's sides are tangent to the hub: the arc starts where the line from the tip
    // touches the hub circle.
    const Woosh::Point start{9 + 1.25 * std::cos(g.arcStart * degree), 9 + 1.25 * std::sin(g.arcStart * degree)};
    EXPECT_NEAR((g.tip.x - start.x) * (start.x - 9) + (g.tip.y - start.y) * (start.y - 9), 0, 1e-9);
    EXPECT_NEAR(g.arcEnd - g.arcStart, 360 - 2 * std::acos(1.25 / 6.3) / degree, 1e-9);

    // Outer band: full width (1.5) next to the needle, nothing at its far end, 24 degrees behind
    // the needle, sweeping 135 degrees further counter-clockwise.
    const Woosh::Band& outer = g.bands[0];
    auto angleOf = [&](Woosh::Point p) { return std::atan2(p.y - 9, p.x - 9) / degree; };
    EXPECT_NEAR(distance(outer.outline[0], g.centre), 5.75, 1e-9);
    EXPECT_NEAR(distance(outer.outline[65], g.centre), 4.25, 1e-9);
    EXPECT_NEAR(angleOf(outer.outline[0]), g.angle + 24, 1e-9);
    EXPECT_NEAR(distance(outer.outline[32], outer.outline[33]), 0, 1e-9);
    EXPECT_NEAR(angleOf(outer.outline[32]), g.angle + 24 + 135, 1e-9);
    EXPECT_NEAR(distance(outer.capCentre, g.centre), 5.0, 1e-9);
    EXPECT_DOUBLE_EQ(outer.capDiameter, 1.5);
    const Woosh::Band& inner = g.bands[1];
    EXPECT_NEAR(distance(inner.outline[0], g.centre), 2.85 + 0.55, 1e-9);
    EXPECT_NEAR(angleOf(inner.outline[32]), g.angle + 46 + 85, 1e-9);
    EXPECT_DOUBLE_EQ(inner.capDiameter, 1.1);
}

TEST(MenuBarIcon, ColoursTemplatesAndLabels) {
    const QColor white(255, 255, 255), disc(0x1c, 0x1c, 0x1e), panelText(0x2e, 0x34, 0x36);
    const QColor orange(0xFF, 0x9F, 0x0A), red(0xFF, 0x45, 0x3A);
    struct Case {
        std::optional<Health> health;
        std::optional<QColor> panelText;  // the colour the tray announces
        std::vector<QColor> inks;         // the colours of the solid pixels, each drawn
        bool isTemplate;
        std::string label;
    };
    const Case cases[] = {
        // Nothing announced: white on a dark disc.
        {std::nullopt, std::nullopt, {white, disc}, true, "Quendle, checking"},
        {Health::calm, std::nullopt, {white, disc}, true, "Quendle, your Mac is fine"},
        // In the panel's text colour where the tray announces it.
        {std::nullopt, panelText, {panelText}, true, "Quendle, checking"},
        {Health::calm, panelText, {panelText}, true, "Quendle, your Mac is fine"},
        // The coloured levels keep their colours on any panel.
        {Health::busy, std::nullopt, {orange}, false, "Quendle, your Mac is busy"},
        {Health::busy, panelText, {orange}, false, "Quendle, your Mac is busy"},
        {Health::struggling, std::nullopt, {red}, false, "Quendle, your Mac is struggling"},
        {Health::struggling, panelText, {red}, false, "Quendle, your Mac is struggling"},
    };
    for (const Case& c : cases) {
        const std::string what = c.label + (c.panelText ? " on a panel that tells its colour" : "");
        EXPECT_EQ(Icon::label(c.health), c.label);
        EXPECT_EQ(Icon::style(c.health).isTemplate, c.isTemplate) << what;
        const QImage image = Icon::image(c.health, 36, c.panelText);
        ASSERT_EQ(image.size(), QSize(36, 36));
        EXPECT_EQ(image.text("Description").toStdString(), c.label);
        // Every solid pixel has an ink or, where the glyph's edge lies on the disc, a blend of the
        // two; each ink is drawn on many. The corners are transparent.
        std::vector<int> solid(c.inks.size(), 0);
        const QColor& a = c.inks.front();
        const QColor& b = c.inks.back();
        for (int y = 0; y < 36; ++y) {
            for (int x = 0; x < 36; ++x) {
                const QColor p = image.pixelColor(x, y);
                if (p.alpha() < 250) continue;
                const double d[3] = {double(b.red() - a.red()), double(b.green() - a.green()),
                                     double(b.blue() - a.blue())};
                const double q[3] = {double(p.red() - a.red()), double(p.green() - a.green()),
                                     double(p.blue() - a.blue())};
                const double length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                const double t =
                    length == 0 ? 0 : std::clamp((q[0] * d[0] + q[1] * d[1] + q[2] * d[2]) / length, 0.0, 1.0);
                const double off = std::hypot(q[0] - t * d[0], q[1] - t * d[1], q[2] - t * d[2]);
                EXPECT_LE(off, 3) << what << ": " << p.name().toStdString() << " at " << x << "," << y;
                for (std::size_t i = 0; i < c.inks.size(); ++i)
                    if (std::abs(p.red() - c.inks[i].red()) <= 2 && std::abs(p.green() - c.inks[i].green()) <= 2 &&
                        std::abs(p.blue() - c.inks[i].blue()) <= 2)
                        ++solid[i];
            }
        }
        for (std::size_t i = 0; i < c.inks.size(); ++i)
            EXPECT_GT(solid[i], 100) << what << ": " << c.inks[i].name().toStdString();
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << what;
    }
    EXPECT_EQ(Icon::icon(Health::busy).availableSizes(), (QList<QSize>{QSize(18, 18), QSize(36, 36)}));
}

TEST(MenuBarIcon, TheGlyphIsFlippedOnceIntoTheImage) {
    // The calm needle points up and to the right: on the image (y down) its shaft lies above the
    // centre, and the mirror place below the centre stays empty.
    const double degree = std::acos(-1.0) / 180, a = 52.2 * degree;
    const QImage image = Icon::image(Health::calm, 36, QColor(Qt::black));
    const int x = static_cast<int>(18 + 6 * std::cos(a)), up = static_cast<int>(18 - 6 * std::sin(a));
    const int down = static_cast<int>(18 + 6 * std::sin(a));
    EXPECT_GT(image.pixelColor(x, up).alpha(), 128);
    EXPECT_EQ(image.pixelColor(x, down).alpha(), 0);
    // The struggling needle's tip is right of the centre, just below the middle row.
    const QImage red = Icon::image(Health::struggling, 36);
    EXPECT_GT(red.pixelColor(28, 18).alpha(), 128);
    EXPECT_EQ(red.pixelColor(7, 18).alpha(), 0);
}
