#pragma once
// The gauge glyph of the tray item: a ring, a teardrop needle and two tapering swoosh bands that
// trail the needle. The geometry is worked out in the glyph's own frame (origin at the bottom
// left, y growing upwards, angles in degrees counter-clockwise from the x-axis); `draw` flips it
// once into the painter's frame, where y grows downwards.

#include <QColor>
#include <QImage>

#include <array>
#include <vector>

class QPainter;

namespace Quendle::Woosh {

struct Point {
    double x = 0;
    double y = 0;
};

struct Band {
    std::vector<Point> outline;  // outer points 0 to 32, then inner points 32 down to 0
    Point capCentre;             // the band's start on its centre line
    double capDiameter = 0;
};

struct Geometry {
    double size = 18;
    Point centre;
    double ringRadius = 0;
    double ringWidth = 0;
    double angle = 0;  // the needle's direction
    Point tip;         // the needle's tip
    double hubRadius = 0;
    double arcStart = 0;  // the hub arc, counter-clockwise from arcStart to arcEnd
    double arcEnd = 0;
    std::array<Band, 2> bands;  // outer, then inner
};

// The needle angle for a level: 225 - 270 x level.
double needleAngle(double level);

// Every coordinate and length of the glyph for `level` at `size` (18 is the tray's size).
Geometry geometry(double level, double size);

// Draws the glyph filling the square of `size` at the painter's origin: ring, needle, outer band,
// inner band, each band followed by its cap.
void draw(QPainter& painter, double level, const QColor& color, double size);

// The glyph in an image of size x size device pixels on a transparent background.
QImage image(double level, const QColor& color, int size);

// The application's own icon (the one its desktop entry names): the glyph at the level the tray
// shows before any diagnosis, white on a dark rounded tile, in an image of size x size device
// pixels.
inline constexpr double kAppIconLevel = 0.64;
QImage appIcon(int size);

}  // namespace Quendle::Woosh
