/*
 * Builds the agents' answers out of one measurement. measure() pairs a snapshot with the rules'
 * diagnosis of it, and that pair feeds status() and top(), which build JSON, and why() and
 * headroomText(), which build plain text. fix() shapes a finding for status(), and json() turns a
 * finished value into text. historyText() stands apart: it reads stored points instead of a
 * measurement. Memory is reported in units of 2^30 bytes, disk space in units of 10^9.
 */
#include "Quendle/core/agent/AgentData.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <vector>

#include "Corvane/AIPrompt.h"
#include "Corvane/Format.h"
#include "Corvane/Json.h"
#include "Corvane/MachineInfo.h"
#include "Corvane/Rules.h"
#include "Corvane/Sampler.h"
#include "Corvane/platform/Platform.h"
#include "Quendle/core/Demo.h"
#include "Quendle/core/HistoryFile.h"

namespace Quendle::AgentData {

using namespace Corvane;

namespace {

constexpr double kGiB = 1073741824.0;

// A fraction as a whole percentage, truncated toward zero.
Int percentOf(double fraction) {
    // Truncation follows binary rounding: 0.29 * 100 is 28.999999999999996 as a double, so it
    // gives 28. The checks below come before the cast because converting NaN or an out-of-range
    // double to an integer is undefined; the limits sit just inside 2^63, about 9.223e18, and also
    // catch the infinities.
    double p = std::trunc(fraction * 100);
    if (std::isnan(p)) return 0;
    if (p >= 9.2e18) return std::numeric_limits<Int>::max();
    if (p <= -9.2e18) return std::numeric_limits<Int>::min();
    return static_cast<Int>(p);
}

// A non-negative double as whole bytes: not finite or 0 and below gives 0; too large saturates.
Bytes wholeBytes(double value) {
    if (!(value > 0) || std::isnan(value)) return 0;
    // As a double this literal rounds to 2^64, the first value the cast could not hold, so >= is
    // needed rather than >.
    if (value >= 18446744073709551615.0) return std::numeric_limits<Bytes>::max();
    return static_cast<Bytes>(value);
}

// 17179869184 bytes count as 16 here, but would be about 17.18 by the divisor of diskGB().
JSON memoryGB(Bytes bytes) { return Json::decimal(static_cast<double>(bytes) / kGiB); }
JSON diskGB(Bytes bytes) { return Json::decimal(static_cast<double>(bytes) / 1e9); }

std::string hoursAndMinutes(Timestamp t) {
    // Moves the timestamp to the Unix epoch. Rounding down rather than toward zero keeps a time
    // before 1970 in its own second.
    double unix = std::floor(t + kReferenceDateOffset);
    // Written as a negated "less than" so that NaN fails it too; the cast below then gets a value
    // that fits.
    if (!(std::fabs(unix) < 1e15)) return "00:00";
    std::time_t seconds = static_cast<std::time_t>(unix);
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return "00:00";
    char text[16];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

}  // namespace

Measurement measure() {
    Snapshot snapshot;
    const auto arguments = Platform::processArguments();
    if (std::find(arguments.begin(), arguments.end(), "--demo") != arguments.end()) {
        snapshot = Demo::snapshot();
    } else {
        Sampler sampler;
        // The regular apps (those regularApps() lists) come from the measurement's own pass.
        snapshot = sampler.sample(static_cast<PID>(Platform::processID()));
    }
    // Must run before the return below, which moves the snapshot's contents away.
    Diagnosis diagnosis = Rules::diagnose(snapshot);
    return {std::move(snapshot), std::move(diagnosis)};
}

std::map<std::string, PID> regularApps() {
    std::map<std::string, PID> apps;
    const PID self = static_cast<PID>(Platform::processID());
    for (const auto& app : Platform::runningApplications())
        if (app.pid != self) apps.insert_or_assign(app.bundlePath, app.pid);
    return apps;
}

JSON top(const Snapshot& snapshot, bool byCPU, std::size_t limit) {
    // Pointers are sorted because the snapshot is const; they stay valid as long as its groups do.
    std::vector<const AppGroup*> groups;
    for (const AppGroup& g : snapshot.groups) groups.push_back(&g);
    // Without byCPU nothing is sorted: the rows keep the order of snapshot.groups, so ranking by
    // memory relies on the snapshot arriving in that order.
    if (byCPU)
        std::stable_sort(groups.begin(), groups.end(), [](const AppGroup* a, const AppGroup* b) {
            auto share = [](double cpu) { return std::isnan(cpu) ? 0.0 : cpu; };  // keeps the order strict
            return share(a->cpu) > share(b->cpu);
        });
    JSON rows = JSON::array();
    for (const AppGroup* g : groups) {
        // The limit counts rows written, not groups visited, so a skipped group of 0 bytes does
        // not use up a place.
        if (rows.size() >= limit) break;
        if (g->memory == 0) continue;
        JSON row = {{"name", g->name},
                    {"memory_gb", memoryGB(g->memory)},
                    {"cpu_percent", percentOf(g->cpu)},
                    {"processes", g->processCount}};
        if (g->kind == GroupKind::agent) {
            row["sessions"] = std::max<Int>(g->sessions, 1);
            row["helper_processes"] = g->helpers;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

JSON status(const Snapshot& snapshot, const Diagnosis& diagnosis) {
    const MemoryStats& m = snapshot.memory;
    JSON fixes = JSON::array();
    for (const Finding& f : diagnosis.recommendations) fixes.push_back(fix(f));
    // The nested pairs become JSON objects, which store their keys sorted by name, not in the
    // order written here.
    JSON object = {
        {"health", healthName(diagnosis.health)},
        {"summary", diagnosis.headline},
        {"machine", MachineInfo::current().line()},
        {"memory",
         {{"total_gb", memoryGB(m.total)},
          {"used_gb", memoryGB(m.used())},
          {"free_gb", memoryGB(m.free)},
          {"compressed_gb", memoryGB(m.compressed)},
          {"file_cache_gb", memoryGB(m.fileBacked)},
          {"pressure", AIPrompt::pressure(snapshot.pressure)}}},
        {"swap_used_gb", memoryGB(snapshot.swap.used)},
        {"cpu",
         {{"busy_percent", percentOf(snapshot.cpu.busy)},
          {"macos_percent", percentOf(snapshot.cpu.system)},
          {"load", Json::decimal(snapshot.load.one)},
          {"cores", snapshot.cores}}},
        {"disk", {{"free_gb", diskGB(snapshot.diskFree)}, {"total_gb", diskGB(snapshot.diskTotal)}}},
        {"heat", AIPrompt::thermal(snapshot.thermal)},
        {"uptime", Format::uptime(snapshot.uptime)},
        {"top", top(snapshot, false, 8)},
        {"fixes", std::move(fixes)},
    };
    // Without restart advice the key is absent, not null.
    if (diagnosis.restart) object["also"] = fix(*diagnosis.restart);
    return object;
}

JSON fix(const Finding& finding) {
    return {{"id", finding.id},
            {"title", finding.title},
            {"detail", finding.detail},
            {"impact", finding.impactLabel + " " + finding.impact},
            {"can_request", finding.action.has_value()}};
}

std::string json(const JSON& value) { return Json::pretty(value); }

std::string why(const Snapshot&, const Diagnosis& diagnosis) {
    std::string text = diagnosis.headline;
    int number = 0;
    for (const Finding& f : diagnosis.recommendations) {
        text +=
            "\n" + std::to_string(++number) + ". " + f.title + " (" + f.impactLabel + " " + f.impact + "). " + f.detail;
    }
    if (diagnosis.restart) text += "\nAlso: " + diagnosis.restart->title + ". " + diagnosis.restart->detail;
    return text;
}

std::string headroomText(const Snapshot& snapshot, const Diagnosis&, std::optional<double> needGB) {
    const MemoryStats& m = snapshot.memory;
    Bytes reclaimable = saturatingAdd(saturatingAdd(m.free, m.inactive), saturatingAdd(m.speculative, m.purgeable));
    // Free 1, inactive 4, speculative 0.5 and purgeable 0.5 GiB give 6 GiB. The cap keeps the
    // answer within the installed memory even if the sum saturated.
    const Bytes available = std::min(m.total, reclaimable);
    std::string text = "About " + Format::memory(available) + " of memory is available without swapping, of " +
                       Format::memory(m.total) + ". Pressure is " + AIPrompt::pressure(snapshot.pressure) + ".";

    std::vector<const Finding*> freeing;
    // The rules run again here for their full findings. The result needs a name because `freeing`
    // points into it until the text is finished.
    const Assessment assessment = Rules::assess(snapshot);
    for (const Finding& f : assessment.findings) {
        if (freeing.size() == 3) break;
        // A prefix test: the label has to begin with "frees". For these findings the priority is
        // read below as a number of bytes.
        if (f.impactLabel.rfind("frees", 0) == 0) freeing.push_back(&f);
    }
    Bytes freeable = 0;
    for (const Finding* f : freeing) freeable = saturatingAdd(freeable, wholeBytes(f->priority));

    // An amount that is not a number, or negative, counts as none; one past 64 bits never fits.
    if (needGB && (std::isnan(*needGB) || *needGB < 0)) needGB.reset();
    if (!needGB) {
        if (freeing.empty()) return text;
        return text + " Quendle's fixes would free about " + Format::memory(freeable) + " more.";
    }
    const Bytes need = wholeBytes(std::trunc(*needGB * kGiB));
    text += " " + Format::memory(need);
    if (available >= need) return text + " fits now.";
    // With 6 GiB available and 3 GiB freeable, a need of 8 passes here and a need of 10 falls
    // through. An empty `freeing` adds 0 and cannot pass, so the list printed below has at least
    // one entry.
    if (saturatingAdd(available, freeable) >= need) {
        text += " doesn't fit now. It would after: ";
        for (std::size_t i = 0; i < freeing.size(); ++i) {
            if (i > 0) text += ", ";
            text += freeing[i]->title + " (" + freeing[i]->impact + ")";
        }
        return text + ".";
    }
    return text + " doesn't fit, even after Quendle's fixes. Expect heavy swapping.";
}

std::string historyText(const History& history, double hours, Timestamp now) {
    const std::vector<HistoryPoint> points = history.since(now - hours * 3600);
    if (points.empty()) return "No history yet. Quendle records it while it runs.";
    // 24 hours give buckets of 3600 s. One hour would give 150 s, so the minimum of 300 s applies
    // and there are fewer rows.
    const double bucket = std::max(300.0, hours * 3600 / 24);

    struct Bucket {
        Timestamp first = 0;
        double memorySum = 0, memoryMax = 0, cpuSum = 0, cpuMax = 0, swapMax = 0;
        std::size_t count = 0;
    };
    // The ordered map yields the rows in time order; a stretch without points gets no row.
    std::map<double, Bucket> buckets;  // by bucket number
    for (const HistoryPoint& p : points) {
        // Buckets are counted from the first point, not from the start of the window: at a width
        // of 3600 s, a point 7500 s later lands in bucket 2.
        Bucket& b = buckets[std::trunc((p.t - points.front().t) / bucket)];
        // The maxima start from the bucket's first point instead of the default 0, which would
        // hide values below zero.
        if (b.count == 0) {
            b.first = p.t;
            b.memoryMax = p.memory;
            b.cpuMax = p.cpu;
            b.swapMax = p.swap;
        }
        b.memorySum += p.memory;
        b.cpuSum += p.cpu;
        b.memoryMax = std::max(b.memoryMax, p.memory);
        b.cpuMax = std::max(b.cpuMax, p.cpu);
        b.swapMax = std::max(b.swapMax, p.swap);
        ++b.count;
    }
    std::string text = "time, memory used avg/max, cpu busy avg/max, swap max";
    for (const auto& [number, b] : buckets) {
        // A bucket exists only once a point has been put in it, so the count is at least 1 and the
        // averages never divide by zero.
        const double n = static_cast<double>(b.count);
        text += "\n" + hoursAndMinutes(b.first) + ", " + std::to_string(percentOf(b.memorySum / n)) + "%/" +
                std::to_string(percentOf(b.memoryMax)) + "%, " + std::to_string(percentOf(b.cpuSum / n)) + "%/" +
                std::to_string(percentOf(b.cpuMax)) + "%, " + Format::memory(wholeBytes(b.swapMax));
    }
    return text;
}

std::string historyText(double hours) {
    // The clock is read once, so the cut-off for points dated ahead and the start of the window
    // refer to the same moment.
    const Timestamp at = now();
    return historyText(HistoryFile::load(HistoryFile::url(), at), hours, at);
}

}  // namespace Quendle::AgentData
