/*
 * Turns one snapshot, with an optional health or severity beside it, into plain rows of finished
 * text, shares and alert flags. The functions keep no state, so the same input gives the same
 * rows, apart from icon paths, which depend on the exists check passed in. Snapshot groups are
 * taken in the order they arrive and cut off after a fixed number; nothing here sorts them. Shares
 * stay as measured in the rows, and separate functions limit them for drawing, so text and shape
 * can differ at the extremes.
 */
#include "Quendle/views/MeasureRules.h"

#include <algorithm>
#include <cmath>

#include "Corvane/Format.h"

namespace Quendle::MeasureRules {

namespace F = Corvane::Format;
using Symbols::Kind;

namespace {

double asDouble(Corvane::Bytes b) { return static_cast<double>(b); }

// A divisor that is never 0.
double orOne(Corvane::Bytes total) { return total == 0 ? 1.0 : asDouble(total); }

// An absent health gives false, so a missing verdict never raises an alert by itself.
bool struggling(std::optional<Corvane::Health> h) { return h && *h == Corvane::Health::struggling; }

}  // namespace

// ---- Gauges

std::string usedOfTotal(Corvane::Bytes used, Corvane::Bytes total) {
    std::string amount = F::memory(used);
    // Cuts a space and a two-letter unit, so "8.5 GB" becomes "8.5". This relies on the formatter
    // ending its text that way; a text under three characters becomes empty instead of making the
    // size wrap below 0.
    amount.resize(amount.size() >= 3 ? amount.size() - 3 : 0);
    return amount + " of " + F::memory(total);
}

std::vector<Ring> gaugeRow(const Corvane::Snapshot& s, std::optional<Corvane::Health> health) {
    const auto& m = s.memory;
    // A total of 0 gives a free share of 0, which lies under the 0.02 limit below, so a struggling
    // health then raises the memory alert.
    const double freeShare = m.total == 0 ? 0.0 : asDouble(m.free) / asDouble(m.total);
    // Critical pressure alerts whatever the health is, while little free memory needs a struggling
    // health as well. With 16 GB in total the limit is 0.32 GB free.
    const bool memoryAlert =
        s.pressure == Corvane::MemoryPressure::critical || (struggling(health) && freeShare < 0.02);
    // The CPU ring needs both a load above 0.9 and a struggling health to alert; the disk ring
    // looks only at free bytes, whatever the disk's size. Disk share is the used part: 100 GB free
    // of 500 GB gives 1 - 0.2 = 0.8.
    return {
        {"Memory", asDouble(m.used()) / orOne(m.total), usedOfTotal(m.used(), m.total), memoryAlert},
        {"CPU", s.cpu.busy, std::to_string(s.cores) + " cores", s.cpu.busy > 0.9 && struggling(health)},
        {"Disk", 1.0 - asDouble(s.diskFree) / orOne(s.diskTotal), F::disk(s.diskFree) + " free",
         s.diskFree < 5'000'000'000ULL},
    };
}

double ringArc(double share) {
    // Tested first because comparisons with not-a-number are false, so std::max and std::min would
    // hand it through to the drawing code.
    if (std::isnan(share)) return 0.02;
    return std::min(std::max(share, 0.02), 1.0);
}

// Reads out the measured share rather than the drawn arc, so a ring that shows a dot for 0 isn't
// announced as 2% used.
std::string ringAccessibility(const Ring& ring) {
    return ring.label + " " + F::percent(ring.share) + " used, " + ring.value;
}

// ---- Memory bar and share bar

std::vector<Slice> slices(const Corvane::Snapshot& s, const Visual::Exists& exists) {
    std::vector<Slice> out;
    Corvane::Bytes sum = 0;
    for (const auto& g : s.groups) {
        // Counts slices already taken, not groups visited, so groups with no memory don't use up
        // one of the four places. The four are the largest only as long as the snapshot lists its
        // groups by memory, largest first.
        if (out.size() == 4) break;
        if (g.memory == 0) continue;
        out.push_back({g.key, g.name, g.memory, Visual::iconPath(g, exists), Visual::symbol(g)});
        // A saturating sum stays at the maximum; a wrapped one would look small and produce a
        // false remainder below.
        sum = Corvane::saturatingAdd(sum, g.memory);
    }
    const Corvane::Bytes used = s.memory.used();
    // The comparison also guards the subtraction: 10 GB used with 7 GB in groups leaves 3 GB,
    // while groups adding up to the used amount or more get no extra slice.
    if (sum < used) out.push_back({"other", "Everything else", used - sum, std::nullopt, "square.stack"});
    return out;
}

double sliceOpacity(std::size_t position) {
    static constexpr double table[] = {0.9, 0.65, 0.45, 0.32, 0.2};
    // Four groups plus the remainder fill positions 0 to 4, and later positions reuse 0.2. The
    // remainder has no fixed opacity: after only two groups it sits at position 2 and gets 0.45.
    return table[std::min<std::size_t>(position, 4)];
}

double segmentWidth(Corvane::Bytes bytes, double width, Corvane::Bytes total) {
    // For 4 GB of 16 GB in a width of 320 this is 80 - 2 = 78. A sliver of 0.1 GB comes to 2 - 2 =
    // 0 and is raised to 2, so raised segments can make the sum of widths exceed the plain
    // proportion.
    return std::max(asDouble(bytes) * width / orOne(total) - 2, 2.0);
}

std::string memoryBarAccessibility(const std::vector<Slice>& slices, Corvane::Bytes free) {
    std::string out = "Where your memory is";
    for (const auto& s : slices) out += ", " + s.name + ", " + Corvane::Format::memory(s.bytes);
    return out + ", Free, " + Corvane::Format::memory(free);
}

double shareBarFill(double share, double width) {
    if (std::isnan(share)) return 4;
    // In a width of 120, a share of 0.5 fills 60, and 0.02 would fill 2.4 and is raised to 4. A
    // negative share also ends at 4.
    return std::max(width * std::min(share, 1.0), 4.0);
}

// ---- Details

std::string detailsTitle(bool open) { return open ? "Hide measurements" : "Show measurements"; }
std::string detailsState(bool open) { return open ? "Shown" : "Hidden"; }

namespace {

std::string pressureWord(Corvane::MemoryPressure p) {
    // With no default case, compilers that check enum switches can point out a new enumerator; the
    // return after the switch covers values outside the enum.
    switch (p) {
        case Corvane::MemoryPressure::normal: return "normal";
        case Corvane::MemoryPressure::warning: return "high";
        case Corvane::MemoryPressure::critical: return "critical";
    }
    return "normal";
}

std::string thermalWord(Corvane::Thermal t) {
    switch (t) {
        case Corvane::Thermal::nominal: return "Normal";
        case Corvane::Thermal::fair: return "Warm";
        case Corvane::Thermal::serious: return "Hot";
        case Corvane::Thermal::critical: return "Very hot";
    }
    return "Normal";
}

}  // namespace

// Only the free memory tile uses severe, and it needs critical pressure too, so it can stay calm
// while the memory ring, which accepts critical pressure alone, alerts. The temperature and disk
// tiles alert on their own readings.
std::vector<Tile> vitals(const Corvane::Snapshot& s, bool severe) {
    const auto& m = s.memory;
    return {
        {Kind::memoryUsed, "Memory used", usedOfTotal(m.used(), m.total),
         F::memory(m.fileBacked) + " is file cache, " + F::memory(m.compressed) + " compressed", false},
        {Kind::memoryFree, "Memory free", F::memory(m.free), "Pressure " + pressureWord(s.pressure),
         s.pressure == Corvane::MemoryPressure::critical && severe},
        {Kind::swap, "Swap", F::memory(s.swap.used), "Memory kept on disk", false},
        {Kind::cpuBusy, "CPU busy", F::percent(s.cpu.busy), F::percent(s.cpu.system) + " is macOS itself", false},
        {Kind::load, "Load", F::load(s.load.one), "of " + std::to_string(s.cores) + " cores", false},
        {Kind::temperature, "Temperature", thermalWord(s.thermal), "As macOS reports it",
         s.thermal == Corvane::Thermal::critical},
        {Kind::diskFree, "Disk free", F::disk(s.diskFree), "of " + F::disk(s.diskTotal), s.diskFree < 5'000'000'000ULL},
        {Kind::onFor, "On for", F::uptime(s.uptime), "Since the last restart", false},
    };
}

const char* const kTopUsersFootnote =
    "Some of macOS's own processes can't be read without admin rights, so the macOS figure is partial.";

std::vector<TopUser> topUsers(const Corvane::Snapshot& s, const std::set<std::string>& featured,
                              const Visual::Exists& exists) {
    std::vector<TopUser> out;
    for (const auto& g : s.groups) {
        if (out.size() == 5) break;
        // Skipped groups don't count towards the five, so featuring one app lets the next group in
        // the snapshot move up.
        if (g.memory == 0 || featured.count(g.key)) continue;
        // Below 0.05 the text stays empty, and the spoken row then drops the CPU part together
        // with its comma.
        std::string cpu = g.cpu >= 0.05 ? F::percent(g.cpu) + " CPU" : std::string();
        std::string memory = F::memory(g.memory);
        // Must be built before the push below, which moves cpu and memory away and leaves them
        // unspecified.
        std::string accessibility = g.name + ", " + (cpu.empty() ? std::string() : cpu + ", ") + memory;
        out.push_back({g.key, g.name, Visual::iconPath(g, exists), Visual::symbol(g), std::move(cpu), std::move(memory),
                       std::move(accessibility)});
    }
    return out;
}

// ---- Live readings

std::vector<Tile> networkTiles(const std::optional<Corvane::NetRate>& net) {
    return {
        {Kind::download, "Download", net ? F::speed(net->down) : "Measuring", "Right now", false},
        {Kind::upload, "Upload", net ? F::speed(net->up) : "Measuring", "Right now", false},
    };
}

std::vector<Tile> temperatureTiles(const Corvane::SensorReading& r) {
    // With just one sensor present both tiles remain, and the other says "Not reported". The alert
    // starts at exactly 95 and checks that the reading exists before using it.
    if (!r.cpu && !r.gpu) return {};
    return {
        {Kind::cpuTemperature, "CPU temperature", r.cpu ? F::celsius(*r.cpu) : "Not reported", "The hottest core",
         r.cpu && *r.cpu >= 95},
        {Kind::gpuTemperature, "GPU temperature", r.gpu ? F::celsius(*r.gpu) : "Not reported", "The hottest sensor",
         r.gpu && *r.gpu >= 95},
    };
}

std::string fanName(std::size_t position, std::size_t count) {
    // A count of 0 or 1 gives the plain name whatever the position; with three fans the names are
    // "Left fan", "Right fan" and "Fan 3".
    if (count < 2) return "Fan";
    if (position == 0) return "Left fan";
    if (position == 1) return "Right fan";
    return "Fan " + std::to_string(position + 1);
}

std::string fanSpeed(double rpm) {
    const double whole = std::round(rpm);  // halves away from zero
    // The doubles in [-2^63, 2^63) convert exactly; anything else has no 64-bit whole number.
    if (!std::isfinite(whole) || whole < -9223372036854775808.0 || whole >= 9223372036854775808.0) return {};
    // The cast comes after the range check because converting a double that doesn't fit is
    // undefined behaviour.
    return std::to_string(static_cast<long long>(whole)) + " rpm";
}

std::vector<FanCard> fanCards(const Corvane::SensorReading& r) {
    std::vector<FanCard> out;
    for (std::size_t i = 0; i < r.fans.size(); ++i) {
        const auto& fan = r.fans[i];
        double share = fan.share();
        // Replaced before it is used, so both the card's share and its percent caption start from
        // 0.
        if (std::isnan(share)) share = 0;
        // Guards the division below against equal limits and keeps reversed ones from giving a
        // misleading ratio. For 1200 to 6000 rpm, 5100 rpm gives 3900 / 4800 = 0.8125, just over
        // the 0.8 that switches the caption.
        const bool ranged = fan.min < fan.max;
        const bool nearFull = ranged && (fan.rpm - fan.min) / (fan.max - fan.min) > 0.8;
        out.push_back({fanName(i, r.fans.size()), share, fanSpeed(fan.rpm),
                       nearFull ? "Close to full speed. Your Mac is working to stay cool."
                                : F::percent(share) + " of full speed"});
    }
    return out;
}

}  // namespace Quendle::MeasureRules
