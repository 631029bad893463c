// The facts text: everything the model may rely on, worded exactly as the application shows it.

#include <algorithm>
#include <cmath>
#include <limits>

#include "Corvane/Advisor.h"
#include "Corvane/Format.h"
#include "Corvane/Rules.h"

namespace Corvane {

namespace {

const char* pressureWord(MemoryPressure pressure) {
    switch (pressure) {
        case MemoryPressure::warning: return "high";
        case MemoryPressure::critical: return "critical";
        default: return "normal";
    }
}

const char* heatWord(Thermal thermal) {
    switch (thermal) {
        case Thermal::fair: return "warm";
        case Thermal::serious: return "hot";
        case Thermal::critical: return "very hot";
        default: return "normal";
    }
}

// Whole bytes, the fraction dropped; rates beyond the 64-bit range stay at its largest value.
Bytes wholeBytes(double rate) {
    // 2^64 is exact as a double, while the largest 64-bit value, one less, is not, so the limit is
    // tested against 2^64.
    constexpr double limit = 18446744073709551616.0;  // 2^64
    // Written as a negation so that NaN, for which each comparison is false, also ends here.
    // Converting such a value to an integer would be undefined behaviour.
    if (!(rate < limit)) return std::numeric_limits<Bytes>::max();
    return rate <= 0 ? 0 : static_cast<Bytes>(rate);
}

}  // namespace

// This text is also the yardstick for the answer: merge takes the permitted numbers from it, and
// quantitiesMatch searches it for amounts with units. A figure added here becomes one the headline
// may quote, and a changed format changes what passes.
std::string Advisor::facts(const Snapshot& snapshot, const Assessment& assessment) {
    const MemoryStats& m = snapshot.memory;
    std::vector<std::string> lines;
    lines.push_back(std::string("Overall: ") + healthName(assessment.health) + ".");
    lines.push_back("Memory: " + Format::memory(m.used()) + " used of " + Format::memory(m.total) + ", " +
                    Format::memory(m.free) + " free. The compressor takes " + Format::memory(m.compressed) + ".");
    std::string swap = "Swap: " + Format::memory(snapshot.swap.used) + " used";
    // Reading back less than 1 MiB (1048576 bytes) per second is left out of the line.
    if (snapshot.swapInRate >= 1048576)
        swap +=
            ", and the Mac is reading " + Format::memory(wholeBytes(snapshot.swapInRate)) + " per second back from it";
    lines.push_back(swap + ".");
    lines.push_back(std::string("Memory pressure: ") + pressureWord(snapshot.pressure) + ".");
    lines.push_back("CPU: " + Format::percent(snapshot.cpu.busy) + " busy.");
    lines.push_back("Load average: " + Format::load(snapshot.load.one) + " on " + std::to_string(snapshot.cores) +
                    " cores.");
    lines.push_back("On for: " + Format::uptime(snapshot.uptime) + ".");
    lines.push_back("Startup disk: " + Format::disk(snapshot.diskFree) + " free.");
    lines.push_back(std::string("Heat: ") + heatWord(snapshot.thermal) + ".");

    std::string users;
    int listed = 0;
    for (const AppGroup& group : snapshot.groups) {
        // Skipped before the count is tested, so system groups take none of the five places. The
        // groups keep the snapshot's order.
        if (group.kind == GroupKind::system) continue;
        if (listed == 5) break;
        // listed++ yields the old count: 0 for the first group, which gets no comma, and 1 or more
        // for the later ones.
        users += (listed++ ? ", " : "") + group.name + " " + Format::memory(group.memory);
    }
    if (listed) lines.push_back("Using the most memory: " + users + ".");

    std::string text = "Measurements from this Mac:\n";
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n- " : "- ") + lines[i];

    const auto& findings = assessment.findings;
    if (findings.empty()) {
        text += "\n\nRecommendations to choose from: none.";
    } else {
        text += "\n\nRecommendations to choose from:";
        // Findings beyond the last letter are not offered. merge pairs letters with findings by
        // the same index, so both must go through assessment.findings in the same order.
        for (std::size_t i = 0; i < findings.size() && i < letters().size(); ++i)
            text += "\n" + letters()[i] + ") " + findings[i].title + ". " + findings[i].fact;
    }
    if (assessment.restart)
        text += "\n\nAlso suggested separately: " + assessment.restart->title + ". " + assessment.restart->fact;
    // Digits in the draft, as in the titles and facts above, count among the permitted numbers
    // too.
    text += "\n\nDraft headline: " + Rules::headline(snapshot, assessment);
    return text;
}

}  // namespace Corvane
