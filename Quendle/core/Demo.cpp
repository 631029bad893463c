/*
 * Supplies a made-up machine, a day of history and one measurement that agree with each other.
 * Each accessor keeps its value in a function-local static, so the first call builds it, even with
 * several threads calling, and the returned references stay good until the program ends. The
 * snapshot and the history each read the clock on their own first use, so their times can differ
 * slightly.
 */
#include "Quendle/core/Demo.h"

#include <algorithm>
#include <cmath>

namespace Quendle::Demo {

using namespace Corvane;

namespace {

// Belongs to no running process, so a quit fix on demo data finds the app already gone.
constexpr PID kDemoPID = 99999;

// The memory figures are tied together, so change them as a set. Free, active, inactive, wired and
// compressed add up to the total less one byte, anonymous plus fileBacked equals active plus
// inactive, and storedInCompressor is exactly three times compressed.
Snapshot makeSnapshot() {
    Snapshot s;
    s.date = now();
    s.memory.total = 17'179'869'184;
    s.memory.free = 325'058'560;
    s.memory.active = 6'388'344'422;
    s.memory.inactive = 4'258'896'281;
    s.memory.speculative = 0;
    s.memory.wired = 2'776'629'248;
    s.memory.compressed = 3'430'940'672;
    s.memory.storedInCompressor = 10'292'822'016;
    s.memory.purgeable = 0;
    s.memory.anonymous = 7'453'068'492;
    s.memory.fileBacked = 3'194'172'211;
    s.swap = {6'442'450'944, 4'609'540'096};
    s.pressure = MemoryPressure::warning;
    s.cpu = {0.86, 0.41, 0.45};
    s.load = {11.2, 9.8, 8.1};
    s.cores = 8;
    s.uptime = 1'036'800;
    s.diskFree = 38'000'000'000;
    s.diskTotal = 494'000'000'000;
    s.thermal = Thermal::fair;
    s.swapInRate = 6'291'456;

    // App groups use their path as key and as location and carry kDemoPID; system groups have
    // neither a location nor a process id.
    auto app = [](const char* path, const char* name, Bytes memory, double cpu, Int processes) {
        return AppGroup(path, name, GroupKind::app, std::string(path), memory, cpu, processes, kDemoPID);
    };
    auto system = [](const char* key, const char* name, Bytes memory, double cpu, Int processes) {
        return AppGroup(key, name, GroupKind::system, std::nullopt, memory, cpu, processes);
    };
    // Listed from the largest memory down.
    s.groups = {
        app("/Applications/Google Chrome.app", "Google Chrome", 6'757'023'744, 0.18, 48),
        system("macos", "macOS", 2'566'914'048, 0.06, 410),
        app("/Applications/Slack.app", "Slack", 2'017'460'224, 0.03, 7),
        app("/Applications/zoom.us.app", "zoom.us", 1'283'457'024, 0.12, 5),
        system("sys:photos", "Photos analysis", 943'718'400, 0.34, 3),
        app("/Applications/Spotify.app", "Spotify", 671'088'640, 0.02, 6),
        app("/System/Applications/Mail.app", "Mail", 503'316'480, 0.01, 2),
        system("sys:spotlight", "Spotlight", 398'458'880, 0.21, 6),
    };
    return s;
}

History makeHistory() {
    const Timestamp newest = now();
    History h;
    // Runs from 1440 minutes ago to now, oldest point first: 289 points, both ends included. e is
    // the share of the day gone by, from 0 to 1.
    for (int m = 1440; m >= 0; m -= 5) {
        const double e = (1440.0 - m) / 1440.0;
        HistoryPoint p;
        p.t = newest - 60.0 * m;
        p.memory = std::min(0.52 + 0.42 * e + 0.015 * std::sin(17 * e), 0.98);
        // Starts at 0.14 and grows with the cube of e, so most of the rise comes late; the last
        // point is about 0.62, which makes its temp about 73.
        p.cpu = std::min(
            std::max(0.14 + 0.5 * e * e * e + 0.12 * std::max(std::sin(11 * e), 0.0) + 0.03 * std::sin(37 * e), 0.04),
            0.97);
        p.swap = 4'300'000'000.0 * e;
        p.down = 1'000'000.0 * (1 + std::sin(31 * e));
        p.up = 100'000;
        p.temp = 48 + 40 * p.cpu;
        h.add(p);
    }
    return h;
}

}  // namespace

const MachineInfo& machine() {
    // The memory size here has to match memory.total in makeSnapshot.
    static const MachineInfo value{"Apple M3", "Mac15,3", 17'179'869'184, "macOS 26.2"};
    return value;
}

const History& history() {
    static const History value = makeHistory();
    return value;
}

const Snapshot& snapshot() {
    static const Snapshot value = makeSnapshot();
    return value;
}

}  // namespace Quendle::Demo
