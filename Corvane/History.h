#pragma once
// The rolling 24-hour record: about one point a minute, oldest first, and its JSON form (the
// content of the history file).
//
//   struct HistoryPoint {
//       Timestamp t; double memory, cpu, swap, down, up; std::optional<double> temp;
//       bool operator==(const HistoryPoint&) const;
//       std::optional<std::string> encode() const;
//       static std::optional<HistoryPoint> decode(std::string_view text);
//   };
//   class History {
//   public:
//       static constexpr double window = 86400, spacing = 60;
//       History();
//       explicit History(std::vector<HistoryPoint> points);       // stable-sorted by t
//       const std::vector<HistoryPoint>& points() const;
//       void add(const HistoryPoint& p);
//       std::vector<HistoryPoint> since(Timestamp date) const;
//       void dropAfter(Timestamp date);
//       bool operator==(const History&) const;
//       std::optional<std::string> encode() const;
//       static std::optional<History> decode(std::string_view text);
//       static History salvage(std::string_view text);
//   };
//
// The JSON form is {"points":[{"t":...,"memory":...,"cpu":...,"swap":...,"down":...,"up":...,
// "temp":...},...]}, written compact with the members in that order and "temp" left out when
// absent; "t" is seconds since 2001-01-01 00:00:00 UTC. encode answers nothing when a number
// is infinite or NaN. decode accepts the members in any order, integers as numbers, "temp"
// missing or null as absent, and ignores other members; anything missing or of the wrong
// type, and numbers too large for a double, make it answer nothing. Decoded points keep the
// stored order: no sorting, no trimming.
//
// salvage reads what a damaged text still holds (cut short, a byte changed, not JSON at all):
// every point object in it that reads whole, wherever it lies, with members holding only
// strings, numbers, true, false or null; the rest is passed over. A list cut short keeps its
// whole points, and a changed byte costs at most the point it lies in. Of a text as encode writes
// it, salvage reads the same points as decode.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Corvane/Snapshot.h"

namespace Corvane {

struct HistoryPoint {
    Timestamp t = 0;
    double memory = 0;           // used memory as a fraction of physical memory
    double cpu = 0;              // busy fraction of the whole machine
    double swap = 0;             // bytes of swap in use
    double down = 0;             // bytes per second received
    double up = 0;               // bytes per second sent
    std::optional<double> temp;  // CPU temperature in degrees Celsius

    bool operator==(const HistoryPoint&) const = default;

    std::optional<std::string> encode() const;
    static std::optional<HistoryPoint> decode(std::string_view text);
};

class History {
public:
    static constexpr double window = 86400;  // seconds kept
    static constexpr double spacing = 60;    // seconds between kept points

    History() = default;
    // Keeps the points sorted by t, points of equal t in their given order.
    explicit History(std::vector<HistoryPoint> points);

    const std::vector<HistoryPoint>& points() const { return points_; }

    // Replaces the newest point while it is within `spacing` of the one before, ignores a point
    // older than the newest, appends otherwise; then drops what is more than `window` older.
    void add(const HistoryPoint& p);

    // Removes the points dated after `date` (and any whose time is not a number); the others
    // keep their order.
    void dropAfter(Timestamp date);

    // The points at or after `date`, in stored order.
    std::vector<HistoryPoint> since(Timestamp date) const;

    bool operator==(const History&) const = default;

    std::optional<std::string> encode() const;
    static std::optional<History> decode(std::string_view text);
    // The whole points a damaged text still holds, in stored order (see above).
    static History salvage(std::string_view text);

private:
    struct AsStored {};
    History(AsStored, std::vector<HistoryPoint> points) : points_(std::move(points)) {}

    std::vector<HistoryPoint> points_;
};

}  // namespace Corvane
