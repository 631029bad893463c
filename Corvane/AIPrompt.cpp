/*
 * Turns one measurement and its verdict into plain text that can be pasted into a chat. vitals
 * writes the machine lines, describe words a single group, and report joins the diagnosis
 * headline, the vitals and up to three lists; full and finding put a fixed question around report
 * or vitals. Nothing is kept between calls, and text is appended in order, so the order of the
 * statements is the order of the output. The parts rely on one another for line breaks: vitals
 * ends its lines itself, and section opens with a break of its own, which gives the empty line
 * before a heading.
 */
#include "Corvane/AIPrompt.h"

#include <algorithm>

#include "Corvane/Format.h"

namespace Corvane::AIPrompt {

namespace {

std::string num(Int n) { return std::to_string(n); }

// "\n" + heading + one "- " line per entry + "\n"; nothing for no entries.
template <typename Range, typename Line>
void section(std::string& out, const char* heading, const Range& entries, Line line) {
    // Without this return, an empty list would leave a heading with nothing under it.
    if (entries.empty()) return;
    out += "\n";
    out += heading;
    out += "\n";
    bool first = true;
    for (const auto& entry : entries) {
        if (!first) out += "\n";
        first = false;
        out += "- ";
        out += line(entry);
    }
    out += "\n";
}

}  // namespace

std::string pressure(MemoryPressure p) {
    switch (p) {
        case MemoryPressure::normal: return "normal";
        case MemoryPressure::warning: return "high";
        case MemoryPressure::critical: return "critical";
    }
    // The switch has no default, so compilers can warn about an enumerator left out; this line
    // supplies the word for a value that no case handles.
    return "normal";
}

std::string thermal(Thermal t) {
    switch (t) {
        case Thermal::nominal: return "normal";
        case Thermal::fair: return "warm";
        case Thermal::serious: return "hot, slowing itself down";
        case Thermal::critical: return "very hot, slowing itself down";
    }
    return "normal";
}

std::string vitals(const Snapshot& s, const MachineInfo& machine) {
    const MemoryStats& m = s.memory;
    std::string out;
    out += "Mac: " + machine.line() + ", on for " + Format::uptime(s.uptime) + "\n";
    out += "Memory: " + Format::memory(m.used()) + " of " + Format::memory(m.total) + " used, " +
           Format::memory(m.free) + " free, pressure " + pressure(s.pressure) + ", " + Format::memory(m.compressed) +
           " compressed, " + Format::memory(m.fileBacked) + " file cache\n";
    out += "Swap: " + Format::memory(s.swap.used) + " used\n";
    out += "CPU: " + Format::percent(s.cpu.busy) + " busy (" + Format::percent(s.cpu.system) +
           " is macOS itself), load " + Format::load(s.load.one) + " on " + num(s.cores) + " cores\n";
    out += "Disk: " + Format::disk(s.diskFree) + " free of " + Format::disk(s.diskTotal) + "\n";
    out += "Heat: " + thermal(s.thermal) + "\n";
    if (!s.simulators.empty()) out += "iOS Simulators booted: " + num(static_cast<Int>(s.simulators.size())) + "\n";
    // A stopped Docker gets no line. A running one whose container list is absent still reports
    // the memory its backend holds, since the two values are separate.
    if (s.docker && s.docker->running) {
        out += "Docker Desktop: holds " + Format::memory(s.docker->backendMemory) + ", ";
        if (s.docker->containers)
            out += num(static_cast<Int>(s.docker->containers->size())) + " containers using " +
                   Format::memory(s.docker->containersMemory());
        else
            out += "containers unreadable";
        out += "\n";
    }
    return out;
}

std::string describe(const AppGroup& g) {
    std::string out = g.name + ": " + Format::memory(g.memory);
    switch (g.kind) {
        case GroupKind::llm: out += " (a local AI model)"; break;
        case GroupKind::automation:
            out += " in " + num(g.processCount) +
                   (g.processCount == 1 ? " headless browser process" : " headless browser processes");
            break;
        case GroupKind::agent:
            // A count of 0 is written as 1, so 0 and 1 both give "across 1 session". With 3
            // sessions and 2 helpers the text is "across 3 sessions and 2 processes they started
            // (MCP servers, dev servers)".
            out += " across " + num(std::max<Int>(g.sessions, 1)) + (g.sessions >= 2 ? " sessions" : " session");
            if (g.helpers > 0)
                out += " and " + num(g.helpers) + (g.helpers == 1 ? " process" : " processes") +
                       " they started (MCP servers, dev servers)";
            break;
        default:
            // A single process goes unmentioned here, unlike for headless browsers, where "in 1
            // headless browser process" also tells what the group is.
            if (g.processCount >= 2) out += " in " + num(g.processCount) + " processes";
            break;
    }
    if (g.cpu >= 0.05) out += ", " + Format::percent(g.cpu) + " CPU";
    return out;
}

std::string report(const Snapshot& s, const Diagnosis& d, const MachineInfo& machine) {
    std::string out = "Summary: " + d.headline + "\n\n" + vitals(s, machine);

    // Pointers into s.groups avoid copying the groups and are used within this call only. Nothing
    // is sorted here: the first eight groups with memory are taken in snapshot order, so the
    // heading relies on groups arriving largest first.
    std::vector<const AppGroup*> heavy;
    for (const auto& g : s.groups)
        if (g.memory > 0 && heavy.size() < 8) heavy.push_back(&g);
    section(out, "Using the most memory:", heavy, [](const AppGroup* g) { return describe(*g); });

    std::vector<const AppGroup*> busy;
    for (const auto& g : s.groups)
        if (g.cpu >= 0.1) busy.push_back(&g);
    // Stable, so groups with equal CPU keep the snapshot's order. The cut to three has to follow
    // the sort, or it would keep the first three groups instead of the busiest three.
    std::stable_sort(busy.begin(), busy.end(), [](const AppGroup* a, const AppGroup* b) { return a->cpu > b->cpu; });
    if (busy.size() > 3) busy.resize(3);
    section(out, "Using the most CPU:", busy,
            [](const AppGroup* g) { return g->name + ": " + Format::percent(g->cpu); });

    section(out, "Quendle suggests:", d.recommendations,
            [](const Finding& f) { return f.title + " (" + f.impactLabel + " " + f.impact + "). " + f.fact; });

    // section ends its last entry with a line break, so after a list of suggestions the restart
    // advice reads as one more "- " entry.
    if (d.restart) out += "- " + d.restart->title + ". " + d.restart->fact + "\n";
    return out;
}

std::string full(const Snapshot& s, const Diagnosis& d, const MachineInfo& machine) {
    return "My Mac is slow. Here is what Quendle, a Mac app that measures this, found just now. Tell me what's going "
           "on and what I should do, most useful first. Keep it practical.\n\n" +
           report(s, d, machine);
}

// The title gets its full stop here, while the fact and the advice go in as they stand and bring
// their own punctuation.
std::string finding(const Finding& f, const Snapshot& s, const MachineInfo& machine) {
    return "Quendle, a Mac app that measures why a Mac is slow, says: " + f.title + ". " + f.fact + "\n" +
           "Its advice: " + f.detail + "\n\n" +
           "Why does this happen, is the advice right for me, and is there a lasting fix so it doesn't come back?\n\n" +
           "For context:\n" + vitals(s, machine);
}

}  // namespace Corvane::AIPrompt
