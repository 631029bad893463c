/*
 * Turns a level into a gauge glyph: plain coordinates first, paint second. geometry() hangs the
 * needle and both bands on the angle from needleAngle(), and draw() flips the result into the
 * painter's frame. image() and appIcon() both clear an image and paint through draw(), so a change
 * of shape reaches both. No state is kept between calls.
 */
#include "Quendle/app/Woosh.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace Quendle::Woosh {

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180;

Point along(Point centre, double radius, double degrees) {
    return {centre.x + radius * std::cos(degrees * kRadiansPerDegree),
            centre.y + radius * std::sin(degrees * kRadiansPerDegree)};
}

// Lengths are for a glyph 18 wide; offset and sweep are degrees counter-clockwise from the needle.
// The outer band reaches 5.0 + 0.75 = 5.75, inside the ring's inner edge at 7.6 - 0.65 = 6.95.
struct BandShape {
    double radius, offset, sweep, width;
};
constexpr BandShape kBands[2] = {{5.0, 24, 135, 1.5}, {2.85, 46, 85, 1.1}};
constexpr int kSteps = 32;

}  // namespace

// Level 0 points to the lower left (225), 0.5 straight up (90), 1 to the lower right (-45). The
// level is not clamped here.
double needleAngle(double level) { return 225 - 270 * level; }

Geometry geometry(double level, double size) {
    const double s = size / 18;
    Geometry g;
    g.size = size;
    g.centre = {9 * s, 9 * s};
    g.ringRadius = 7.6 * s;  // the oval inscribed in (1.4, 1.4, 15.2 x 15.2)
    g.ringWidth = 1.3 * s;

    g.angle = needleAngle(level);
    const double length = 6.3, hub = 1.25;
    g.tip = along(g.centre, length * s, g.angle);
    g.hubRadius = hub * s;
    // The needle's sides are tangents from the tip to the hub circle, touching it p degrees either
    // side of the needle: acos(1.25 / 6.3) is about 78.6. The arc runs round the back, 360 - 2p or
    // about 203 degrees.
    const double p = std::acos(hub / length) / kRadiansPerDegree;
    g.arcStart = g.angle + p;
    g.arcEnd = g.angle - p + 360;

    for (int b = 0; b < 2; ++b) {
        const BandShape& shape = kBands[b];
        std::vector<Point> outer, inner;
        for (int k = 0; k <= kSteps; ++k) {
            const double angle = g.angle + shape.offset + shape.sweep * k / kSteps;
            // Tapers to a point: the outer band's half width is 0.75 at k = 0, 0.375 at k = 16 and
            // 0 at k = 32.
            const double half = (1.0 - static_cast<double>(k) / kSteps) * shape.width / 2;
            outer.push_back(along(g.centre, (shape.radius + half) * s, angle));
            inner.push_back(along(g.centre, (shape.radius - half) * s, angle));
        }
        Band& band = g.bands[b];
        band.outline = outer;
        band.outline.insert(band.outline.end(), inner.rbegin(), inner.rend());
        band.capCentre = along(g.centre, shape.radius * s, g.angle + shape.offset);
        band.capDiameter = shape.width * s;
    }
    return g;
}

void draw(QPainter& painter, double level, const QColor& color, double size) {
    const Geometry g = geometry(level, size);
    // The glyph's frame has y growing upwards; the painter's grows downwards.
    auto flip = [&](Point p) { return QPointF(p.x, size - p.y); };
    auto circle = [&](Point centre, double radius) {
        const QPointF c = flip(centre);
        return QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(QPen(color, g.ringWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle(g.centre, g.ringRadius));

    painter.setPen(Qt::NoPen);
    painter.setBrush(color);

    // Qt's arc angles are counter-clockwise as seen on the screen, the same sense as the glyph's.
    QPainterPath needle;
    needle.moveTo(flip(g.tip));
    // arcTo also draws the line from the tip to the arc's start; closing the path draws the other
    // side.
    needle.arcTo(circle(g.centre, g.hubRadius), g.arcStart, g.arcEnd - g.arcStart);
    needle.closeSubpath();
    painter.drawPath(needle);

    for (const Band& band : g.bands) {
        QPainterPath path;
        path.moveTo(flip(band.outline.front()));
        for (std::size_t i = 1; i < band.outline.size(); ++i) path.lineTo(flip(band.outline[i]));
        path.closeSubpath();
        painter.drawPath(path);
        painter.drawEllipse(circle(band.capCentre, band.capDiameter / 2));
    }
    painter.restore();
}

QImage image(double level, const QColor& color, int size) {
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    draw(painter, level, color, size);
    return out;
}

QImage appIcon(int size) {
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    // In the icon's 256-unit frame: the tile from 8 to 248 with corners of 54, the glyph 180 wide at 38.
    const double unit = size / 256.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1c, 0x1c, 0x1e));
    painter.drawRoundedRect(QRectF(8 * unit, 8 * unit, 240 * unit, 240 * unit), 54 * unit, 54 * unit);
    // draw() paints from the origin, so the origin moves first; 38 + 180 + 38 = 256 centres the
    // glyph.
    painter.translate(38 * unit, 38 * unit);
    draw(painter, kAppIconLevel, Qt::white, 180 * unit);
    return out;
}

}  // namespace Quendle::Woosh
