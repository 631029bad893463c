/*
 * Tests the calculations behind the history chart as plain functions, with no window or event
 * loop. They follow the data on its way to the screen: a history is cut to a time window, its
 * values are scaled to a box, the scaled points are joined by a smooth curve, and the curve
 * becomes painter paths. Titles, value texts and hour marks are checked beside that path. One
 * helper holds the curve's central rule and is applied to hand-made shapes, the demo day and
 * random points alike.
 */
#include <gtest/gtest.h>

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Quendle/core/Demo.h"
#include "Quendle/views/HistoryChart.h"

using namespace Quendle;
using namespace Quendle::HistoryChart;
using Corvane::History;
using Corvane::HistoryPoint;

namespace {

// Times are in seconds and values are fractions, so 0.92 is shown as 92%. The default cpu serves
// the tests that look at memory alone.
HistoryPoint point(double t, double memory, double cpu = 0.1) {
    HistoryPoint p;
    p.t = t;
    p.memory = memory;
    p.cpu = cpu;
    return p;
}

// The y of a cubic Bezier at u.
double bezierY(const Point& a, const Segment& s, double u) {
    // At u = 0 this gives a.y and at u = 1 s.end.y. A segment doesn't hold its own start, so the
    // caller passes the end of the segment before.
    const double v = 1 - u;
    return v * v * v * a.y + 3 * v * v * u * s.c1.y + 3 * v * u * u * s.c2.y + u * u * u * s.end.y;
}

// Every control point and a sampling of the curve lie within the y range of the two points each
// segment joins, and x never goes back.
void expectNoOvershoot(const std::vector<Point>& pts, const Curve& c) {
    // Must hold before the loop, which reads pts[i + 1]. It also means that pts needs at least one
    // point: an empty list fails here, since 0 + 1 is not 0.
    ASSERT_EQ(c.segments.size() + 1, pts.size());
    Point from = c.start;
    for (std::size_t i = 0; i < c.segments.size(); ++i) {
        const auto& s = c.segments[i];
        // The tiny margin allows for rounding, above all on a flat stretch, where both limits
        // would otherwise be the same number.
        const double lo = std::min(pts[i].y, pts[i + 1].y) - 1e-9, hi = std::max(pts[i].y, pts[i + 1].y) + 1e-9;
        for (double y : {s.c1.y, s.c2.y}) {
            EXPECT_GE(y, lo) << "segment " << i;
            EXPECT_LE(y, hi) << "segment " << i;
        }
        // Control points in x order keep the whole segment from turning back. Equality is allowed
        // because two points may share an x.
        EXPECT_LE(from.x, s.c1.x);
        EXPECT_LE(s.c1.x, s.c2.x);
        EXPECT_LE(s.c2.x, s.end.x);
        // Adding 0.05 repeatedly is inexact, so the last sample may miss u = 1; the comparison of
        // the end point below covers it.
        for (double u = 0; u <= 1; u += 0.05) {
            const double y = bezierY(from, s, u);
            EXPECT_GE(y, lo);
            EXPECT_LE(y, hi);
        }
        // Compared exactly: smoothing may bend the line between points but never move a measured
        // point.
        EXPECT_EQ(s.end, pts[i + 1]);
        from = s.end;
    }
}

}  // namespace

TEST(HistoryChart, TitleAndSegment) {
    EXPECT_EQ(title(1), "The last hour");
    EXPECT_EQ(title(24), "The last day");
    EXPECT_EQ(title(6), "The last day");
    EXPECT_EQ(title(0), "The last day");
    EXPECT_EQ(segment(1), 0);
    EXPECT_EQ(segment(24), 1);
    // 6 hours has a title, yet no segment of the picker stands for it.
    EXPECT_EQ(segment(6), std::nullopt);
}

TEST(HistoryChart, Window) {
    const double now = 1'000'000;
    const History h({point(now - 7 * 3600, 0.1), point(now - 6 * 3600, 0.2), point(now - 1800, 0.3), point(now, 0.4)});
    EXPECT_EQ(window(h, 1, now).size(), 2u);
    EXPECT_EQ(window(h, 6, now).size(), 3u);  // the point exactly 6 hours old is in
    EXPECT_EQ(window(h, 24, now).size(), 4u);
    EXPECT_EQ(window(h, 0, now).size(), 1u);  // only a point at now itself
    // The window would begin an hour after the newest point.
    EXPECT_TRUE(window(h, -1, now).empty());
    EXPECT_TRUE(window(History(), 24, now).empty());
    // The newest point older than the window: nothing to draw.
    EXPECT_TRUE(window(h, 1, now + 7200).empty());
    // The window begins 600 seconds before the newest point, so the one 1800 seconds old drops
    // out, and a single point makes no line.
    EXPECT_FALSE(drawable(window(h, 1, now + 3000)));  // one point
    EXPECT_TRUE(drawable(window(h, 1, now)));
}

TEST(HistoryChart, LineNowTextAndHotThreshold) {
    struct Case {
        Series series;
        double latest;
        bool hot;
        const char* now;
    };
    // The limits are inclusive and apply to the unrounded value: 0.919 also reads 92% but isn't
    // hot.
    const Case cases[] = {
        {Series::memory, 0.92, true, "Now 92%"},
        {Series::memory, 0.919, false, "Now 92%"},
        {Series::cpu, 0.9, true, "Now 90%"},
        {Series::cpu, 0.899, false, "Now 90%"},
    };
    for (const auto& c : cases) {
        // The earlier point is above both limits, so a cool result shows that only the last one
        // counts.
        const auto l = line(c.series, {point(0, 0.99, 0.99), point(60, c.latest, c.latest)});
        EXPECT_EQ(l.hot, c.hot) << c.latest;
        EXPECT_EQ(l.now, c.now);
    }
    EXPECT_EQ(line(Series::memory, {point(0, 0.3), point(60, 0.45)}).accessibility, "Memory over time, now 45%");
    const auto empty = line(Series::cpu, {});
    EXPECT_EQ(empty.latest, 0);
    EXPECT_EQ(empty.accessibility, "CPU over time, now 0%");
}

TEST(HistoryChart, PlotFitsTheBox) {
    // Time 100 to 400 spreads over the width of 300, so 200 lands at x = 100. y grows downwards:
    // 0.5 gives 28, 1.4 is held to the top at 0, and -0.2 and NaN both end on the baseline at 56.
    const auto pts =
        plot(Series::memory, {point(100, 0.5), point(200, 1.4), point(300, -0.2), point(400, std::nan(""))}, 300, 56);
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_EQ(pts[0], (Point{0, 28}));
    EXPECT_EQ(pts[1], (Point{100, 0}));
    EXPECT_EQ(pts[2], (Point{200, 56}));
    EXPECT_EQ(pts[3], (Point{300, 56}));
}

TEST(HistoryChart, MonotoneCurveNeverOvershoots) {
    const std::vector<std::vector<Point>> cases = {
        {{0, 10}, {10, 0}},                               // straight
        {{0, 50}, {10, 0}, {20, 50}, {30, 0}, {40, 50}},  // zig-zag
        {{0, 0}, {1, 0}, {2, 56}, {40, 56}, {41, 0}},     // steps of very different widths
        {{0, 5}, {10, 5}, {20, 5}},                       // flat
        {{0, 10}, {10, 20}, {20, 30}, {30, 20}},          // rise then fall
        {{0, 10}, {10, 10}, {10, 40}, {20, 0}},           // two points at the same x
    };
    for (const auto& pts : cases) expectNoOvershoot(pts, monotone(pts));

    // The demo day, plotted as the card does it.
    const auto& points = Demo::history().points();
    for (Series s : {Series::memory, Series::cpu}) {
        const auto pts = plot(s, points, 348, 56);
        expectNoOvershoot(pts, monotone(pts));
    }
    // Random walks.
    std::srand(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<Point> pts;
        double x = 0;
        // Each step adds 1 to 30 to x, so no two points share one, and y stays within 0 to 56.
        // Braces evaluate left to right, which keeps the order of the rand() calls fixed.
        for (int i = 0; i < 20; ++i) pts.push_back({x += 1 + std::rand() % 30, double(std::rand() % 57)});
        expectNoOvershoot(pts, monotone(pts));
    }
}

TEST(HistoryChart, MonotoneCurveFollowsALine) {
    // Points on a straight line give a straight curve: control points on that line.
    const std::vector<Point> pts = {{0, 0}, {10, 5}, {20, 10}, {30, 15}};
    const auto c = monotone(pts);
    for (const auto& s : c.segments) {
        EXPECT_NEAR(s.c1.y, s.c1.x / 2, 1e-9);
        EXPECT_NEAR(s.c2.y, s.c2.x / 2, 1e-9);
    }
    EXPECT_TRUE(monotone({}).segments.empty());
    const QPainterPath single = linePath(monotone({{1, 2}}));
    ASSERT_EQ(single.elementCount(), 1);
    EXPECT_EQ(QPointF(single.elementAt(0)), QPointF(1, 2));
}

TEST(HistoryChart, PainterPaths) {
    // With two points the control points sit at thirds of the way: x 50 and 100, y 56 - 56/3 =
    // 37.33 and 18.67.
    const auto c = monotone({{0, 56}, {150, 0}});
    const auto points = [](const QPainterPath& path) {
        std::vector<std::pair<int, QPointF>> out;
        for (int i = 0; i < path.elementCount(); ++i) {
            const auto e = path.elementAt(i);
            // Rounded to hundredths so that the thirds can be compared exactly.
            out.emplace_back(int(e.type), QPointF(std::round(e.x * 100) / 100, std::round(e.y * 100) / 100));
        }
        return out;
    };
    using E = QPainterPath::ElementType;
    // Qt stores one cubic as three elements: the first control point, then two data elements for
    // the second and the end.
    const std::vector<std::pair<int, QPointF>> line = {{E::MoveToElement, {0, 56}},
                                                       {E::CurveToElement, {50, 37.33}},
                                                       {E::CurveToDataElement, {100, 18.67}},
                                                       {E::CurveToDataElement, {150, 0}}};
    EXPECT_EQ(points(linePath(c)), line);
    auto area = line;
    // Down to the baseline and back along it to the start, which closes it.
    area.insert(area.end(), {{E::LineToElement, {150, 56}}, {E::LineToElement, {0, 56}}});
    EXPECT_EQ(points(areaPath(c, 56)), area);
}

TEST(HistoryChart, HourTicks) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    // A day ending at a local 14:10: four marks six hours apart.
    const QDateTime end(QDate(2026, 3, 3), QTime(14, 10));
    // Moves Unix seconds to the chart's own zero of time.
    const double last = double(end.toSecsSinceEpoch()) - Corvane::kReferenceDateOffset;
    const double first = last - 86400;
    const auto day = ticks(first, last, us);
    std::vector<std::string> labels;
    for (const auto& t : day) labels.push_back(t.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"6 PM", "12 AM", "6 AM", "12 PM"}));
    // The day starts at 14:10, so 18:00 comes 3 h 50 min in: 13800 / 86400, about 0.16.
    EXPECT_NEAR(day[0].fraction, (3 * 3600 + 50 * 60) / 86400.0, 1e-9);
    for (std::size_t i = 1; i < day.size(); ++i) EXPECT_GT(day[i].fraction, day[i - 1].fraction);
    // Each mark carries its time: the first at the local 18:00 before the end.
    EXPECT_EQ(day[0].t,
              double(QDateTime(QDate(2026, 3, 2), QTime(18, 0)).toSecsSinceEpoch()) - Corvane::kReferenceDateOffset);
    for (const auto& t : day) EXPECT_NEAR(t.fraction, (t.t - first) / 86400, 1e-9) << t.label;
    EXPECT_EQ(ticks(first, last, de)[0].label, "18");

    // An hour: quarter hours, with their minutes.
    labels.clear();
    // From 13:10 to 14:10, the first quarter hour is 13:15 and the last 14:00.
    for (const auto& t : ticks(last - 3600, last, us)) labels.push_back(t.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"1:15 PM", "1:30 PM", "1:45 PM", "2:00 PM"}));
    EXPECT_EQ(ticks(last - 3600, last, de)[0].label, "13:15");

    // A span of no length has no marks, and no width to take a fraction of.
    EXPECT_TRUE(ticks(last, last, us).empty());
    for (int hours : {2, 6, 12, 24}) {
        const auto n = ticks(last - hours * 3600.0, last, us).size();
        EXPECT_GE(n, 2u) << hours;
        EXPECT_LE(n, 5u) << hours;
    }
}
