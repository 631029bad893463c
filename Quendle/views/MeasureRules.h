#pragma once
// What the popover's measurement views show, decided from one snapshot and its verdict: the three
// gauges, where the memory goes, the eight "Measured" tiles, the other apps using memory, and the
// live network and sensor readings. Plain values; the QML files only lay them out.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Corvane/NetCounters.h"
#include "Corvane/Sensors.h"
#include "Corvane/Snapshot.h"
#include "Corvane/Verdict.h"
#include "Quendle/views/Visual.h"

namespace Quendle::MeasureRules {

// ---- Gauges

struct Ring {
    std::string label;
    double share = 0;  // the filled fraction as measured (may exceed 1)
    std::string value;
    bool alert = false;
    bool operator==(const Ring&) const = default;
};

// Memory, CPU and disk, in that order; an absent health counts as not struggling.
std::vector<Ring> gaugeRow(const Corvane::Snapshot& snapshot, std::optional<Corvane::Health> health);
// The drawn arc: the share limited to 0.02 ... 1, so nothing still shows a dot.
double ringArc(double share);
// "Memory 53% used, 8.5 of 16 GB".
std::string ringAccessibility(const Ring& ring);
// A used amount and the total with the unit written once: "12.3 of 16 GB", "512 of 16 GB".
std::string usedOfTotal(Corvane::Bytes used, Corvane::Bytes total);

// ---- Memory bar and share bar

struct Slice {
    std::string id;  // the group key, or "other"
    std::string name;
    Corvane::Bytes bytes = 0;
    std::optional<std::string> path;
    std::string symbol;
    bool operator==(const Slice&) const = default;
};

// The four largest groups with memory, then "Everything else" when they leave used memory uncovered.
std::vector<Slice> slices(const Corvane::Snapshot& snapshot, const Visual::Exists& exists = Visual::fileSystem());
// The memory bar read as one element, its children's labels in order: the section label, each
// slice's name and amount, then "Free" and the free amount.
std::string memoryBarAccessibility(const std::vector<Slice>& slices, Corvane::Bytes free);
// The primary colour's opacity for the slice at a position.
double sliceOpacity(std::size_t position);
// A bar segment's width: max(bytes x width / total - 2, 2), a total of 0 counting as 1.
double segmentWidth(Corvane::Bytes bytes, double width, Corvane::Bytes total);
// The share bar's fill: max(width x share, 4), a share above 1 counting as 1, not-a-number as 0.
double shareBarFill(double share, double width);

// ---- Details

// The measurement switch's title and accessibility value.
std::string detailsTitle(bool open);
std::string detailsState(bool open);

struct Tile {
    Symbols::Kind kind;
    std::string label;
    std::string value;
    std::string sub;
    bool alert = false;
    bool operator==(const Tile&) const = default;
};

// The "Measured" grid, row by row, left to right (eight tiles).
std::vector<Tile> vitals(const Corvane::Snapshot& snapshot, bool severe);

struct TopUser {
    std::string key;
    std::string name;
    std::optional<std::string> path;
    std::string symbol;
    std::string cpu;            // "34% CPU", or empty below 5 %
    std::string memory;         // "900 MB"
    std::string accessibility;  // its row read as one element: "zoom.us, 34% CPU, 900 MB", "Mail, 300 MB"
    bool operator==(const TopUser&) const = default;
};

// Up to five groups with memory that no recommendation speaks for, in the snapshot's order.
std::vector<TopUser> topUsers(const Corvane::Snapshot& snapshot, const std::set<std::string>& featured,
                              const Visual::Exists& exists = Visual::fileSystem());
extern const char* const kTopUsersFootnote;

// ---- Live network and sensor readings

// Download and Upload; "Measuring" until a rate exists.
std::vector<Tile> networkTiles(const std::optional<Corvane::NetRate>& net);
// CPU and GPU temperature; none when neither is reported.
std::vector<Tile> temperatureTiles(const Corvane::SensorReading& sensors);

struct FanCard {
    std::string name;
    double share = 0;
    std::string speed;  // "1235 rpm", or empty when the reading is no usable number
    std::string caption;
    bool operator==(const FanCard&) const = default;
};

// "Fan" alone; else "Left fan", "Right fan", then "Fan 3", "Fan 4" ...
std::string fanName(std::size_t position, std::size_t count);
// The speed rounded half away from zero, then " rpm"; empty for a non-finite reading or one
// outside the signed 64-bit range, which has no whole number to show.
std::string fanSpeed(double rpm);
std::vector<FanCard> fanCards(const Corvane::SensorReading& sensors);

}  // namespace Quendle::MeasureRules
