/*
 * Computes what the history chart shows, from samples to drawing paths. window picks the samples
 * of the range, plot scales them to the chart's size, monotone joins them with cubic curves, and
 * linePath and areaPath turn those into Qt paths. line supplies the texts beside a series and
 * ticks the time marks. The functions keep no state between calls.
 */
#include "Quendle/views/HistoryChart.h"

#include <algorithm>
#include <cmath>

#include <QDateTime>
#include <QPainterPath>
#include <QTimeZone>

#include "Corvane/Format.h"

namespace Quendle::HistoryChart {

const char* const kFillsIn = "The chart fills in as Quendle measures. Check back in a few minutes.";

std::string title(int range) { return range == 1 ? "The last hour" : "The last day"; }

// Only 1 and 24 have a segment; title, by contrast, calls every range but 1 a day.
std::optional<int> segment(int range) {
    if (range == 1) return 0;
    if (range == 24) return 1;
    return std::nullopt;
}

// The range is in hours, the timestamps in seconds: 24 reaches back 86400.
std::vector<Corvane::HistoryPoint> window(const Corvane::History& history, int range, Corvane::Timestamp now) {
    return history.since(now - static_cast<double>(range) * 3600);
}

bool drawable(const std::vector<Corvane::HistoryPoint>& points) { return points.size() >= 2; }

double trouble(Series series) { return series == Series::memory ? 0.92 : 0.9; }

double value(Series series, const Corvane::HistoryPoint& p) { return series == Series::memory ? p.memory : p.cpu; }

// With no points the latest value counts as 0. A value exactly at the trouble level is already
// hot.
Line line(Series series, const std::vector<Corvane::HistoryPoint>& points) {
    Line l;
    l.title = series == Series::memory ? "Memory" : "CPU";
    l.latest = points.empty() ? 0 : value(series, points.back());
    l.hot = l.latest >= trouble(series);
    const std::string percent = Corvane::Format::percent(l.latest);
    l.now = "Now " + percent;
    l.accessibility = l.title + " over time, now " + percent;
    return l;
}

std::vector<Point> plot(Series series, const std::vector<Corvane::HistoryPoint>& points, double width, double height) {
    std::vector<Point> out;
    if (points.empty()) return out;
    const double first = points.front().t, span = points.back().t - first;
    out.reserve(points.size());
    for (const auto& p : points) {
        double v = value(series, p);
        // NaN is caught first because clamp would let it through.
        v = std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0);
        // Samples that all share one time have no span to divide by and land at x 0.
        const double x = span > 0 ? std::clamp((p.t - first) / span, 0.0, 1.0) * width : 0;
        // y grows downwards: a value of 0.25 in a height of 80 lies at 60.
        out.push_back({x, (1 - v) * height});
    }
    return out;
}

namespace {

int sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// The tangent at an inner point from the slopes either side (Steffen's limiter): 0 at a peak or
// a trough, never steeper than twice the gentler neighbouring slope.
double innerTangent(double h0, double h1, double s0, double s1) {
    const double p = (s0 * h1 + s1 * h0) / (h0 + h1);
    // Slopes of opposite sign cancel to 0. With equal widths and slopes 1 and 3, p is 2, the
    // minimum is 1 and the tangent 2.
    const double t = (sign(s0) + sign(s1)) * std::min({std::fabs(s0), std::fabs(s1), 0.5 * std::fabs(p)});
    return std::isfinite(t) ? t : 0;
}

}  // namespace

// Expects points in order of x. n points give n - 1 segments; a single point gives only the start.
// The limited tangents keep each segment between the heights of its two ends, so the curve never
// shows a peak that was not measured.
Curve monotone(const std::vector<Point>& pts) {
    Curve c;
    if (pts.empty()) return c;
    c.start = pts.front();
    const std::size_t n = pts.size();
    if (n == 1) return c;
    // Slopes of the segments; a segment without width is drawn straight.
    std::vector<double> h(n - 1), s(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        h[i] = pts[i + 1].x - pts[i].x;
        s[i] = h[i] > 0 ? (pts[i + 1].y - pts[i].y) / h[i] : 0;
    }
    std::vector<double> t(n, 0);
    for (std::size_t i = 1; i + 1 < n; ++i)
        t[i] = h[i - 1] > 0 && h[i] > 0 ? innerTangent(h[i - 1], h[i], s[i - 1], s[i]) : 0;
    // Ends: the tangent that a parabola through the end segment would have, which lies between
    // half and one and a half times that segment's slope.
    auto endTangent = [](double slope, double inner) {
        // For a slope of 2, an inner tangent of 0 gives 3 and one of 4 gives 1.
        const double e = (3 * slope - inner) / 2;
        return sign(e) == sign(slope) ? e : 0;
    };
    t[0] = n > 2 ? endTangent(s[0], t[1]) : s[0];
    t[n - 1] = n > 2 ? endTangent(s[n - 2], t[n - 2]) : s[n - 2];
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Point& a = pts[i];
        const Point& b = pts[i + 1];
        if (!(h[i] > 0)) {
            c.segments.push_back({a, b, b});
            continue;
        }
        // Control points a third of the width along the tangents make the Bézier curve leave and
        // arrive with exactly those slopes.
        const double d = h[i] / 3;
        c.segments.push_back({{a.x + d, a.y + d * t[i]}, {b.x - d, b.y - d * t[i + 1]}, b});
    }
    return c;
}

QPainterPath linePath(const Curve& c) {
    QPainterPath path(QPointF(c.start.x, c.start.y));
    for (const auto& seg : c.segments)
        path.cubicTo(QPointF(seg.c1.x, seg.c1.y), QPointF(seg.c2.x, seg.c2.y), QPointF(seg.end.x, seg.end.y));
    return path;
}

// Follows the curve, drops to the baseline below its last point and returns along it to below the
// start.
QPainterPath areaPath(const Curve& c, double baseline) {
    const Point last = c.segments.empty() ? c.start : c.segments.back().end;
    QPainterPath path = linePath(c);
    path.lineTo(last.x, baseline);
    path.lineTo(c.start.x, baseline);
    path.closeSubpath();
    return path;
}

std::vector<Tick> ticks(Corvane::Timestamp first, Corvane::Timestamp last, const QLocale& locale, int desired) {
    std::vector<Tick> out;
    const double span = last - first;
    if (!(span > 0) || !std::isfinite(span) || desired < 1) return out;
    static constexpr int steps[] = {1, 2, 5, 10, 15, 20, 30, 60, 120, 180, 240, 360, 480, 720, 1440};
    int minutes = steps[std::size(steps) - 1];
    // Takes the finest step that fits the desired number: a day with 6 desired gives 240 minutes,
    // an hour with 4 gives 15. A span too long for any step keeps 1440.
    for (int m : steps)
        if (span / (m * 60.0) <= desired) {
            minutes = m;
            break;
        }
    const qint64 step = minutes * 60LL;
    const bool twelveHour = locale.timeFormat(QLocale::ShortFormat).contains(QLatin1Char('a'), Qt::CaseInsensitive);
    const QString format = minutes >= 60 ? (twelveHour ? "h AP" : "HH") : (twelveHour ? "h:mm AP" : "HH:mm");

    // Timestamps count from another reference date, so they are shifted to Unix time for Qt and
    // back again for the result.
    const double unixFirst = first + Corvane::kReferenceDateOffset;
    const double unixLast = last + Corvane::kReferenceDateOffset;
    auto offsetAt = [](double unix) {
        return static_cast<qint64>(
            QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(unix))).offsetFromUtc());
    };
    // Marks fall on multiples of the step in local wall-clock time.
    qint64 k = static_cast<qint64>(std::ceil((unixFirst + offsetAt(unixFirst)) / step));
    // The guard limits the passes whatever the span, to 24 when 4 marks are desired.
    for (int guard = 0; guard < 4 * desired + 8; ++guard, ++k) {
        qint64 at = k * step - offsetAt(unixFirst);
        // The second pass uses the offset in force at the mark itself. If the offset goes from one
        // hour to two within the window, local 12:00 is first guessed as 11:00 UTC, then corrected
        // to 10:00.
        at = k * step - offsetAt(static_cast<double>(at));
        if (at > unixLast) break;
        if (at < unixFirst) continue;
        const QDateTime when = QDateTime::fromSecsSinceEpoch(at);
        out.push_back({(static_cast<double>(at) - unixFirst) / span, locale.toString(when, format).toStdString(),
                       static_cast<double>(at) - Corvane::kReferenceDateOffset});
    }
    return out;
}

}  // namespace Quendle::HistoryChart
