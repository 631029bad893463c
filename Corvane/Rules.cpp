/*
 * Turns one snapshot of the machine into a diagnosis by fixed thresholds, keeping no state between
 * calls. strain reduces the readings to a few flags; assess passes the snapshot, and where needed
 * the flags, to a row of detectors that append to one shared list, then sorts that list by
 * priority. headline picks its wording from the flags, the thresholds and the sorted list, and
 * diagnose joins it with the first three findings and the separate restart advice. Priorities are
 * mostly on a scale of memory bytes, so that unlike findings can be ranked together. Ids, impact
 * labels and titles of findings are read again by later steps, so changing their wording can
 * change behaviour.
 */
#include "Corvane/Rules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string_view>

#include "Corvane/Activity.h"
#include "Corvane/Format.h"

namespace Corvane::Rules {

namespace {

constexpr Bytes kMiB = 1024ull * 1024;
constexpr Bytes kGiB = kMiB * 1024;
// Disk limits are decimal, unlike the binary memory limits. They are compared with a strict
// less-than, so exactly 15,000,000,000 free bytes no longer counts as low.
constexpr Bytes kDiskCritical = 5'000'000'000;
constexpr Bytes kDiskLow = 15'000'000'000;
constexpr double kSevereSwapIn = 20.0 * kMiB;
constexpr double kStrainSwapIn = 3.0 * kMiB;

// memorySevere implies memoryStrained, because strain derives the second from the first. Code that
// tests only for strain therefore covers the severe case too.
struct Flags {
    bool memoryStrained = false;
    bool memorySevere = false;
    bool cpuBusy = false;
    Health health = Health::calm;
};

// Shared by strain, heat and headline, so that the health, the finding and the sentence agree on
// what counts as hot.
bool hot(Thermal t) { return t == Thermal::serious || t == Thermal::critical; }

Flags strain(const Snapshot& s) {
    const double freeFraction = s.memory.freeFraction();
    const double compressedFraction = s.memory.compressedFraction();
    // Little free memory alone is not enough: system time must be high too, and either compression
    // or swap must be heavy. With 16 GiB of memory, the swap part needs more than 4 GiB in use.
    const bool thrashing =
        freeFraction < 0.02 && s.cpu.system > 0.30 && (compressedFraction > 0.15 || s.swap.used > s.memory.total / 4);
    Flags f;
    f.memorySevere = s.pressure == MemoryPressure::critical || thrashing || s.swapInRate >= kSevereSwapIn;
    // The same low free memory and high compression count here without the system time that
    // thrashing asks for, so this is the milder stage of the same condition.
    f.memoryStrained = f.memorySevere || s.pressure == MemoryPressure::warning ||
                       (freeFraction < 0.02 && compressedFraction > 0.15) || s.swapInRate >= kStrainSwapIn;
    // Load catches queued work that the busy share misses: with 8 cores, a one-minute load above
    // 12 counts even when the share is 0.75 or less.
    f.cpuBusy = s.cpu.busy > 0.75 || s.load.one > static_cast<double>(s.cores) * 1.5;
    // Struggling is tested first because several of its conditions also meet the busy test.
    // Strained memory and a busy processor are each only busy alone, but struggling together.
    if (f.memorySevere || hot(s.thermal) || s.diskFree < kDiskCritical || (f.memoryStrained && f.cpuBusy))
        f.health = Health::struggling;
    else if (f.memoryStrained || f.cpuBusy || s.diskFree < kDiskLow)
        f.health = Health::busy;
    return f;
}

std::string num(Int n) { return std::to_string(n); }

// A group's processor share for ranking: not-a-number ranks as 0, so the order stays strict.
double rankedShare(const AppGroup& g) { return std::isnan(g.cpu) ? 0.0 : g.cpu; }

bool endsWith(std::string_view text, std::string_view tail) { return text.ends_with(tail); }

// "are" for plural subjects such as "3 simulators" or "Test browsers".
const char* verbFor(std::string_view name) {
    // Goes by the last word only, so "Test browsers" takes "are" while "A simulator" takes "is". A
    // new plural cause name needs its ending added here.
    return endsWith(name, "simulators") || endsWith(name, "browsers") ? "are" : "is";
}

// The values fill Finding by position, so their order must follow the order of its fields. Pass a
// cause when the title minus its first word would not name the culprit; causeName prefers it, and
// culpritSentence accepts any finding that has one.
Finding make(std::string id, std::string title, std::string detail, std::string impact, std::string impactLabel,
             std::optional<Action> action, std::string fact, double priority,
             std::optional<std::string> cause = std::nullopt) {
    return Finding{std::move(id),     std::move(title), std::move(detail), std::move(impact), std::move(impactLabel),
                   std::move(action), std::move(fact),  priority,          std::move(cause)};
}

// The quit fix of an app group with a known main process: it carries the app's entry and the
// main process's start time, so that only that process of that app is asked to quit.
Action quitAction(const AppGroup& g) {
    // Dereferences quittablePID unchecked, so callers must have tested it first. A group without a
    // bundle path passes an empty string instead.
    return Action::quitApp(*g.quittablePID, g.name, g.bundlePath.value_or(""), g.startOf(*g.quittablePID));
}

// Booted simulators.
void simulators(const Snapshot& s, std::vector<Finding>& out) {
    const auto g = s.group(GroupKind::simulators);
    // Both sources are needed: the group supplies memory and processor share, the device list
    // supplies the count.
    if (!g || s.simulators.empty()) return;
    const Int n = static_cast<Int>(s.simulators.size());
    // From a tenth of the processor upwards, the share is added to both the detail and the fact.
    // It does not affect the priority, which is the memory alone.
    const bool busy = g->cpu >= 0.1;
    std::string detail = "Booted simulators keep their memory until you shut them down.";
    if (busy) detail += " They are also using " + Format::percent(g->cpu) + " of the CPU.";
    std::string fact = Format::count(n, "iOS simulator") + (n == 1 ? " is" : " are") + " booted and use " +
                       Format::memory(g->memory) + " of memory";
    if (busy) fact += " and " + Format::percent(g->cpu) + " of the CPU";
    fact += ".";
    out.push_back(make("simulators", "Shut down " + Format::count(n, "simulator"), std::move(detail),
                       Format::memory(g->memory), "frees", Action::shutDownSimulators(n), std::move(fact),
                       static_cast<double>(g->memory)));
}

// Docker Desktop, at most one finding.
void docker(const Snapshot& s, std::vector<Finding>& out) {
    if (!s.docker || !s.docker->running) return;
    const Bytes b = s.docker->backendMemory;
    const auto& containers = s.docker->containers;
    // Three cases follow: containers were read and some exist, the list could not be read (no
    // value), or it was read and is empty. Keep the last two apart, as they lead to different
    // advice.
    if (containers && !containers->empty()) {
        const Bytes c = s.docker->containersMemory();
        const Int k = static_cast<Int>(containers->size());
        // B > c + 1 GiB, R >= 3 GiB and B >= 2c, without wrapping for huge container sums.
        if (!(b > saturatingAdd(c, kGiB)) || c > b / 2) return;
        // Cannot wrap, since the test above ensures b exceeds c by more than 1 GiB. With b at 8
        // GiB and c at 3 GiB, r is 4 GiB and the finding is made; with c at 5 GiB, the half-of-b
        // test has already returned.
        const Bytes r = b - c - kGiB;
        if (r < 3 * kGiB) return;
        out.push_back(make("docker", "Restart Docker Desktop",
                           "Its " + Format::count(k, "container") + " use " + Format::memory(c) +
                               ", but Docker holds " + Format::memory(b) +
                               ". A restart gives the rest back, and containers set to restart come back on their own.",
                           Format::memory(r), "frees about", Action::restartDocker(),
                           "Docker Desktop holds " + Format::memory(b) + " of memory while its " +
                               Format::count(k, "running container") + " use " + Format::memory(c) +
                               ". Restarting it would free about " + Format::memory(r) + ".",
                           static_cast<double>(r)));
    } else if (!containers) {
        // Without container figures the gain is unknown, so the bar is higher and the priority is
        // halved: 10 GiB held ranks like a 5 GiB finding. The label is "uses", as no freed amount
        // can be promised.
        if (b < 8 * kGiB) return;
        out.push_back(make("docker", "Restart Docker Desktop",
                           "Docker is holding " + Format::memory(b) +
                               ". Its containers could not be read, so how much a restart frees is unknown.",
                           Format::memory(b), "uses", Action::restartDocker(),
                           "Docker Desktop holds " + Format::memory(b) + " of memory.", static_cast<double>(b) * 0.5));
    } else {
        if (b < kGiB) return;
        out.push_back(
            make("docker", "Quit Docker Desktop",
                 "No containers are running, but Docker still holds " + Format::memory(b) + ".", Format::memory(b),
                 "frees", Action::quitDocker(),
                 "Docker Desktop is running with no containers and holds " + Format::memory(b) + " of memory.",
                 static_cast<double>(b)));
    }
}

// Memory-heavy apps and processes.
void heavyApps(const Snapshot& s, bool strained, std::vector<Finding>& out) {
    const double total = static_cast<double>(s.memory.total);
    for (const auto& g : s.groups) {
        if (g.kind != GroupKind::app && g.kind != GroupKind::process) continue;
        // Finder is recognised by its bundle path, not by its display name, and gets no memory
        // finding however large it is.
        if (g.bundlePath && endsWith(*g.bundlePath, "/Finder.app")) continue;
        // The fixed limit is 1.5 GiB. It matters only above 10 GiB of total memory: with 16 GiB,
        // 15% is 2.4 GiB, so strain lowers the bar, while with 8 GiB the 1.2 GiB share is already
        // lower.
        const bool qualifies = static_cast<double>(g.memory) >= 0.15 * total || (strained && g.memory >= 1'610'612'736);
        if (!qualifies) continue;

        const bool quittable = g.quittablePID.has_value();
        const Int p = g.processCount;
        std::string note;
        // The pronoun must match the detail it is appended to: only the unquittable case with two
        // or more processes has a plural subject.
        if (g.cpu >= 0.15)
            note = std::string(" ") + (!quittable && p >= 2 ? "They are" : "It is") + " also using " +
                   Format::percent(g.cpu) + " of the CPU.";
        // The fact mentions the processor from 5%, the detail only from 15%, so a group at 8% has
        // it in the fact alone.
        const std::string tail = g.cpu >= 0.05 ? " and " + Format::percent(g.cpu) + " of the CPU" : "";
        const std::string amount = Format::memory(g.memory);

        std::string title, detail, fact;
        // Stays empty for a group without a quittable process; the text then tells the user to
        // stop it where it was started.
        std::optional<Action> action;
        if (quittable) {
            // This finding gets no cause, so causeName takes the name from the title by dropping
            // its first word. Both titles must stay one verb followed by the group name.
            title = "Quit " + g.name;
            detail = Activity::browsers().contains(g.name)
                         ? "Closing tabs you don't need frees most of this. Quitting asks it to close normally."
                         : "Quitting asks it to close normally, so it can save first.";
            fact = g.name + " uses " + amount + " of memory" + tail + ".";
            action = quitAction(g);
        } else {
            title = "Stop " + g.name;
            detail = p >= 2 ? num(p) +
                                  " processes, started from a terminal or another tool. Stop them there if you "
                                  "don't need them."
                            : "Started from a terminal or another tool. Stop it there if you don't need it.";
            fact = (p >= 2 ? num(p) + " " + g.name + " processes use" : g.name + " uses") + " " + amount +
                   " of memory" + tail + ". It is not an app that can be quit from here.";
        }
        detail += note;
        // processorHeavy looks for this "app:" id to avoid a second finding on the same group, and
        // culpritSentence uses the prefix to recognise memory culprits.
        out.push_back(make("app:" + g.key, std::move(title), std::move(detail), amount, "frees", std::move(action),
                           std::move(fact), static_cast<double>(g.memory)));
    }
}

// Local AI models.
void localModels(const Snapshot& s, bool strained, std::vector<Finding>& out) {
    for (const auto& g : s.groups) {
        if (g.kind != GroupKind::llm) continue;
        // 2 GiB is enough at any time, 1 GiB only while memory is strained.
        if (!(g.memory >= 2 * kGiB || (g.memory >= kGiB && strained))) continue;
        std::string title, detail;
        std::optional<Action> action;
        // Tested before quittablePID, so with a known tool path unloading is preferred to
        // quitting. Without that path, Ollama falls through to the general cases below.
        if (g.key == "llm:ollama" && g.toolPath) {
            title = "Unload the Ollama model";
            detail =
                "Ollama keeps a model in memory after you use it. Unloading frees it now, and it loads again "
                "the next time you ask it something.";
            action = Action::unloadOllama(*g.toolPath);
        } else if (!g.quittablePID) {
            title = "Stop " + g.name;
            detail = g.name + " is keeping a model loaded. Stop it where you started it if you're done with it.";
        } else {
            title = "Eject the " + g.name + " model";
            detail =
                g.name + " is keeping a model loaded. Eject it in " + g.name + ", or quit the app to free all of it.";
            action = quitAction(g);
        }
        // The group name is passed as the cause because titles such as "Unload the Ollama model"
        // would otherwise yield "the Ollama model" as the culprit.
        out.push_back(
            make(g.key, std::move(title), std::move(detail), Format::memory(g.memory), "frees", std::move(action),
                 g.name + " is keeping a local AI model loaded, using " + Format::memory(g.memory) + " of memory.",
                 static_cast<double>(g.memory), g.name));
    }
}

// Headless test browsers, at most one finding.
void testBrowsers(const Snapshot& s, bool strained, std::vector<Finding>& out) {
    const auto g = s.group(GroupKind::automation);
    if (!g) return;
    // Strain halves the limit, from 300 MiB to 150 MiB. Both are far below those for apps and
    // models.
    if (!(g->memory >= 300 * kMiB || (strained && g->memory >= 150 * kMiB))) return;
    const std::string p = num(g->processCount);
    // The cause "Test browsers" ends in a word verbFor treats as plural, which gives "Test
    // browsers are the cause."
    out.push_back(make("automation", "Close the test browsers",
                       p + " browser processes from Playwright, Puppeteer or a coding agent are running with nothing "
                           "on screen. If no tests are running right now, they're leftovers.",
                       Format::memory(g->memory), "frees",
                       Action::stopProcesses(g->pids, "test browsers", g->starts, g->programs),
                       p + " headless test browser processes use " + Format::memory(g->memory) + " of memory.",
                       static_cast<double>(g->memory), "Test browsers"));
}

// Coding agents.
void codingAgents(const Snapshot& s, bool strained, std::vector<Finding>& out) {
    for (const auto& g : s.groups) {
        if (g.kind != GroupKind::agent) continue;
        // Between 1 and 2 GiB, either strained memory or four or more sessions is needed.
        if (!(g.memory >= 2 * kGiB || (g.memory >= kGiB && (strained || g.sessions >= 4)))) continue;
        const bool many = g.sessions >= 2;
        // A session count of zero or less is reported as one, so the text does not say that no
        // session is open.
        const Int sessions = many ? g.sessions : 1;
        const Int h = g.helpers;
        const char* verb = many ? "are" : "is";
        std::string started;
        if (h > 0)
            started =
                ", with " + num(h) + (h == 1 ? " process" : " processes") + " they started like MCP and dev servers";
        // There is no action, only advice. The priority is 80% of the memory, so an agent using 5
        // GiB ranks like a 4 GiB finding and yields to an app of equal size.
        out.push_back(
            make(g.key, many ? "Close " + g.name + " sessions you're done with" : g.name + " is using a lot of memory",
                 Format::count(sessions, "session") + " " + verb + " open" + started +
                     ". Closing a session stops its helpers too.",
                 Format::memory(g.memory), "uses", std::nullopt,
                 Format::count(sessions, g.name + " session") + " " + verb + " open and, with the " + num(h) +
                     " processes they started, use " + Format::memory(g.memory) + " of memory.",
                 static_cast<double>(g.memory) * 0.8, g.name));
    }
}

// Processor-heavy groups, from the three busiest only.
void processorHeavy(const Snapshot& s, const Flags& flags, std::vector<Finding>& out) {
    // Ids of the findings made so far. This detector must run after heavyApps, or the check
    // against "app:" ids below would find nothing.
    std::set<std::string, std::less<>> ids;
    for (const auto& f : out) ids.insert(f.id);

    std::vector<const AppGroup*> busiest;
    busiest.reserve(s.groups.size());
    for (const auto& g : s.groups) busiest.push_back(&g);
    // A stable sort keeps groups with equal shares in snapshot order, so the choice of three does
    // not vary between calls on the same data.
    std::stable_sort(busiest.begin(), busiest.end(),
                     [](const AppGroup* a, const AppGroup* b) { return rankedShare(*a) > rankedShare(*b); });
    // The cut comes before the filters below. If one of the three is skipped, the fourth busiest
    // does not take its place.
    if (busiest.size() > 3) busiest.resize(3);

    // Scales a processor share to memory bytes for ranking. With 16 GiB in total, a share of 0.5
    // ranks as 16 GiB when the processor is the sole strain, but as 2 GiB otherwise, so memory
    // findings then tend to come first.
    const double weight = flags.cpuBusy && !flags.memoryStrained ? 2.0 : 0.25;
    const double total = static_cast<double>(s.memory.total);
    for (const AppGroup* g : busiest) {
        // A not-a-number share fails both comparisons and is skipped, which also keeps it out of
        // the priority.
        if (!(g->cpu >= 0.25 || (g->cpu >= 0.15 && flags.cpuBusy))) continue;
        if (g->kind == GroupKind::simulators || g->kind == GroupKind::docker) continue;
        // heavyApps has already reported this group and mentions its processor share there.
        if (ids.contains("app:" + g->key)) continue;

        std::string title, detail;
        std::optional<Action> action;
        if (g->quittablePID) action = quitAction(*g);
        if (g->kind == GroupKind::system) {
            std::optional<Activity> activity;
            // Drops the four characters of "sys:" to get the name that Activity looks up. The
            // prefix test must come first, as substr throws when the key is shorter than four
            // characters.
            if (g->key.starts_with("sys:")) activity = Activity::with(std::string_view(g->key).substr(4));
            if (activity) {
                title = activity->busyTitle;
                detail = activity->detail;
            } else {
                // Used for system groups without the prefix and for names Activity does not know.
                title = "macOS background work";
                detail = "macOS is busy with its own tasks. They usually finish on their own.";
            }
        } else if (g->quittablePID) {
            title = "Quit " + g->name;
            detail = g->name + " is keeping the processor busy. Quitting asks it to close normally.";
        } else {
            title = g->name + " is busy";
            detail = g->name + " is keeping the processor busy. Stop it where you started it if you don't need it.";
        }
        // Has no cause and a "cpu:" id, so culpritSentence does not blame this group for a memory
        // shortage.
        out.push_back(make("cpu:" + g->key, std::move(title), std::move(detail), Format::percent(g->cpu), "CPU",
                           std::move(action), g->name + " uses " + Format::percent(g->cpu) + " of the CPU.",
                           g->cpu * total * weight));
    }
}

// Low disk space.
void lowDisk(const Snapshot& s, std::vector<Finding>& out) {
    if (s.diskFree >= kDiskLow) return;
    const std::string left = Format::disk(s.diskFree);
    // Critically low space gets infinity and sorts ahead of everything, even heat. Merely low
    // space ranks as half the total memory, so 8 GiB on a 16 GiB machine.
    out.push_back(make("disk", "Free up disk space",
                       "Only " + left + " is left. macOS needs room for swap and updates.", left, "left",
                       Action::openStorageSettings(), "The startup disk has " + left + " free.",
                       s.diskFree < kDiskCritical ? std::numeric_limits<double>::infinity()
                                                  : static_cast<double>(s.memory.total) * 0.5));
}

// Heat.
void heat(const Snapshot& s, std::vector<Finding>& out) {
    if (!hot(s.thermal)) return;
    // The largest finite priority puts heat above the memory and processor findings, yet below the
    // infinity of a critically low disk.
    out.push_back(make("heat", "Let it cool down",
                       "Your Mac is hot, so it is slowing itself down. Give the vents room and close heavy work.",
                       s.thermal == Thermal::critical ? "Critical" : "Hot", "heat", std::nullopt,
                       "The Mac is running hot and is slowing itself down.", std::numeric_limits<double>::max()));
}

// The separate restart advice: a week or more of uptime with a lot of swap.
std::optional<Finding> restart(const Snapshot& s) {
    // trunc(days) >= 7 exactly when days >= 7; not-a-number never qualifies.
    if (!(s.uptime / 86400 >= 7)) return std::nullopt;
    // The larger limit applies: 4 GiB up to 40 GiB of total memory, then a tenth of it, so about
    // 6.4 GiB with 64 GiB.
    if (s.swap.used < std::max<Bytes>(4 * kGiB, s.memory.total / 10)) return std::nullopt;
    const std::string on = Format::uptime(s.uptime);
    const std::string swap = Format::memory(s.swap.used);
    // The priority is 0 because this finding is kept apart from the list and is not sorted.
    return make("restart", "Restart your Mac",
                "It has been on for " + on + " and has " + swap + " in swap. A restart clears it.", swap, "swap",
                std::nullopt, "The Mac has been on for " + on + " and has " + swap + " in swap.", 0);
}

// The sentence after the memory lead: at most two culprits, in priority order.
std::string culpritSentence(const Snapshot& s, const Assessment& a) {
    // Relies on assess having sorted the findings, so that the first two matches are the
    // weightiest ones. Disk, heat and processor findings do not match and are passed over.
    std::vector<std::string> names;
    for (const auto& f : a.findings) {
        if (f.id == "simulators" || f.id == "docker" || f.id.starts_with("app:") || f.cause) {
            names.push_back(causeName(f, s));
            if (names.size() == 2) break;
        }
    }
    // Memory can be strained without any group reaching its limit, for example through many small
    // apps.
    if (names.empty()) return " Too many things are open at once.";
    if (names.size() == 1) return " " + names[0] + " " + verbFor(names[0]) + " the cause.";
    return " " + names[0] + " and " + names[1] + " are the cause.";
}

// Called once cpuBusy is set. If the share is not above 0.75, the load alone set that flag, so the
// lead speaks of queued work instead of a percentage.
std::string processorSentence(const Snapshot& s) {
    const bool busy = s.cpu.busy > 0.75;
    const std::string lead = busy ? "Your CPU is " + Format::percent(s.cpu.busy) + " busy."
                                  : "Your Mac has more work queued than it has cores.";
    // The strict comparison keeps the first of equally busy groups, matching the stable sort in
    // processorHeavy. Unlike there, simulators and Docker can be picked here.
    const AppGroup* top = nullptr;
    for (const auto& g : s.groups)
        if (!top || rankedShare(g) > rankedShare(*top)) top = &g;
    // Covers an empty group list as well as a top group below 10%, where naming one would blame it
    // for too little.
    if (!top || rankedShare(*top) < 0.1) return busy ? lead + " Background work is keeping it busy." : lead;
    if (top->kind == GroupKind::system) {
        if (top->key.starts_with("sys:"))
            if (const auto activity = Activity::with(std::string_view(top->key).substr(4)))
                return lead + " " + activity->headline;
        return lead + " macOS background work is doing the most.";
    }
    if (top->kind == GroupKind::simulators) return lead + " Simulators are doing the most work.";
    return lead + " " + top->name + " is doing the most work.";
}

// Docker comes first because its labels vary: "frees about" and "uses" would both miss the exact
// "frees" test below.
std::string firstFindingSentence(const Snapshot& s, const Finding& f) {
    if (f.id == "docker") return "Docker is holding more memory than it needs.";
    if (f.impactLabel == "frees") {
        const std::string name = causeName(f, s);
        const char* verb = f.id == "simulators" ? (s.simulators.size() >= 2 ? "are" : "is") : verbFor(name);
        return name + " " + verb + " holding " + f.impact + " of memory.";
    }
    // Turns the title into a request, as in "Quit Editor when you can." for a processor finding
    // with the label "CPU".
    return f.title + " when you can.";
}

}  // namespace

// The flags are computed once and copied into the result, so the detectors and headline judge the
// same state.
Assessment assess(const Snapshot& snapshot) {
    const Flags flags = strain(snapshot);
    Assessment a;
    a.health = flags.health;
    a.memoryStrained = flags.memoryStrained;
    a.memorySevere = flags.memorySevere;
    a.cpuBusy = flags.cpuBusy;

    // The findings in the order they are looked for; findings of equal priority keep this order.
    auto& list = a.findings;
    simulators(snapshot, list);
    docker(snapshot, list);
    heavyApps(snapshot, flags.memoryStrained, list);
    localModels(snapshot, flags.memoryStrained, list);
    testBrowsers(snapshot, flags.memoryStrained, list);
    codingAgents(snapshot, flags.memoryStrained, list);
    processorHeavy(snapshot, flags, list);
    lowDisk(snapshot, list);
    heat(snapshot, list);
    // Highest priority first. No priority can be not-a-number, since processorHeavy drops such
    // shares, so the comparison remains a valid ordering.
    std::stable_sort(list.begin(), list.end(),
                     [](const Finding& x, const Finding& y) { return x.priority > y.priority; });

    // Stored beside the list, so the advice neither competes with the findings nor takes one of
    // the three places in diagnose.
    a.restart = restart(snapshot);
    return a;
}

// Uses the explicit cause first, then the fixed ids, and parses the title last. The simulator
// count comes from the snapshot, so pass the same one the finding was made from.
std::string causeName(const Finding& finding, const Snapshot& snapshot) {
    if (finding.cause) return *finding.cause;
    if (finding.id == "simulators")
        return snapshot.simulators.size() == 1 ? "A simulator"
                                               : num(static_cast<Int>(snapshot.simulators.size())) + " simulators";
    if (finding.id == "docker") return "Docker";
    // The title without its first word: leading spaces are skipped, then everything after the
    // first word and the one space that ends it is the name.
    const std::string_view title = finding.title;
    const auto start = title.find_first_not_of(' ');
    if (start == std::string_view::npos) return "";
    const auto space = title.find(' ', start);
    // A title of one word is returned as it is, with or without one trailing space. If no space is
    // found, the length is huge and substr cuts it at the end; "Quit My Editor" passes this test
    // and gives "My Editor" below.
    if (space == std::string_view::npos || space + 1 == title.size())
        return std::string(title.substr(start, space - start));
    return std::string(title.substr(space + 1));
}

// The order of the tests is the order of urgency: memory, heat, critical disk, processor, low
// disk, then the top finding and the restart advice. Pass the assessment made from the same
// snapshot, with its findings still in place.
std::string headline(const Snapshot& snapshot, const Assessment& assessment) {
    if (assessment.memoryStrained)
        return (assessment.memorySevere ? "Out of memory." : "Running low on memory.") +
               culpritSentence(snapshot, assessment);
    if (hot(snapshot.thermal)) return "Your Mac is hot and has slowed itself down.";
    if (snapshot.diskFree < kDiskCritical)
        return "Almost out of disk space. " + Format::disk(snapshot.diskFree) + " left.";
    if (assessment.cpuBusy) return processorSentence(snapshot);
    if (snapshot.diskFree < kDiskLow) return "Disk space is getting low. " + Format::disk(snapshot.diskFree) + " left.";
    // Reached only when none of the strains above applies, so a finding here is something worth
    // doing on a machine that is otherwise coping.
    if (!assessment.findings.empty()) return firstFindingSentence(snapshot, assessment.findings.front());
    if (!assessment.restart) return "Your Mac is fine. Nothing needs doing.";
    // The restart advice exists here, as the line above returned without it. Its impact holds the
    // formatted swap amount.
    return "A restart would clear " + assessment.restart->impact + " of swap.";
}

Diagnosis diagnose(const Snapshot& snapshot) {
    // Not const, because the findings and the restart advice are moved out of it below.
    Assessment a = assess(snapshot);
    Diagnosis d;
    d.health = a.health;
    // Must run before the moves below: headline reads the findings, and moved-from strings would
    // spoil the sentence.
    d.headline = headline(snapshot, a);
    // The cap keeps the end iterator within the list when there are fewer than three findings; an
    // empty list gives no recommendations.
    const std::size_t shown = std::min<std::size_t>(a.findings.size(), 3);
    d.recommendations.assign(std::make_move_iterator(a.findings.begin()),
                             std::make_move_iterator(a.findings.begin() + static_cast<std::ptrdiff_t>(shown)));
    d.restart = std::move(a.restart);
    d.source = Diagnosis::Source::rules;
    return d;
}

}  // namespace Corvane::Rules
