#pragma once
// The history card's decisions: the window of points, its title, the two lines' "Now" texts and
// alert colour, the hour labels of the x axis, and the curve drawn through the points. The curve
// is monotone between points (it never rises above nor falls below the two points it joins), so
// fractions from 0 to 1 stay inside the chart.

#include <optional>
#include <string>
#include <vector>

#include <QLocale>
#include <QPainterPath>

#include "Corvane/History.h"

namespace Quendle::HistoryChart {

// "The last hour" for a range of 1, "The last day" for any other.
std::string title(int range);
// The picker's selected segment: 0 for 1 hour, 1 for 24 hours, none for any other stored value.
std::optional<int> segment(int range);
// The points at or after now - range hours, oldest first.
std::vector<Corvane::HistoryPoint> window(const Corvane::History& history, int range, Corvane::Timestamp now);
// Whether the window holds enough points to draw (two or more).
bool drawable(const std::vector<Corvane::HistoryPoint>& points);
extern const char* const kFillsIn;

enum class Series { memory, cpu };

struct Line {
    std::string title;          // "Memory" or "CPU"
    double latest = 0;          // the last point's value, 0 without points
    bool hot = false;           // latest at or above the trouble threshold
    std::string now;            // "Now 93%"
    std::string accessibility;  // "Memory over time, now 93%"
    bool operator==(const Line&) const = default;
};

Line line(Series series, const std::vector<Corvane::HistoryPoint>& points);
double trouble(Series series);  // 0.92 for memory, 0.9 for the CPU
double value(Series series, const Corvane::HistoryPoint& p);

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// The points in a box of width x height: x by time from the first to the last point, y from 1
// at the top to 0 at the bottom (values limited to 0 ... 1, not-a-number as 0).
std::vector<Point> plot(Series series, const std::vector<Corvane::HistoryPoint>& points, double width, double height);

struct Segment {
    Point c1, c2, end;  // a cubic Bezier from the previous end
    bool operator==(const Segment&) const = default;
};
struct Curve {
    Point start;
    std::vector<Segment> segments;
};

// A monotone cubic through the points (x increasing): each segment's control points lie within
// the y range of the two points it joins, so the curve never overshoots them.
Curve monotone(const std::vector<Point>& points);
// The curve as a painter path, and the area between it and the baseline y, closed.
QPainterPath linePath(const Curve& curve);
QPainterPath areaPath(const Curve& curve, double baseline);

struct Tick {
    double fraction = 0;       // position from the first point (0) to the last (1)
    std::string label;         // the hour as the locale writes it: "6 PM", "18"
    Corvane::Timestamp t = 0;  // the mark's time
    bool operator==(const Tick&) const = default;
};

// About `desired` marks at whole local hours (quarter hours etc. in a short window, then with
// their minutes) between the first and the last time.
std::vector<Tick> ticks(Corvane::Timestamp first, Corvane::Timestamp last, const QLocale& locale = QLocale(),
                        int desired = 4);

}  // namespace Quendle::HistoryChart
