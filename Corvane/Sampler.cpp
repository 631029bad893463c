#include "Corvane/Sampler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "Corvane/Activity.h"
#include "Corvane/platform/Platform.h"

namespace Corvane {

namespace {

// The priming second, in machine time.
constexpr std::uint64_t kPrimingNanos = 1'000'000'000;

// `path` below the system's root folder.
std::string under(const std::string& root, const std::string& path) {
    if (root.empty() || root == "/") return path;
    // Exactly one slash joins the two parts: "/tmp/t/" and "/proc" give "/tmp/t/proc".
    std::string joined = root;
    while (!joined.empty() && joined.back() == '/') joined.pop_back();
    if (path.empty() || path.front() != '/') joined += '/';
    return joined + path;
}

// Trailing slashes are ignored, so "/usr/bin/" gives "bin"; "/" alone is returned as it is. The
// result is a view into the argument and must not outlive it.
std::string_view lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    auto slash = path.rfind('/');
    return slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

// The previous counters with every one that is above its new value lowered to it. A counter that
// went backwards (a failed read gives zeros; the kernel's idle and iowait accounting can step
// back) then counts as no time, instead of as a wrap-around of nearly 2^64 ticks that would
// make the machine look fully busy or fully idle.
Parse::CPUTicks notAbove(Parse::CPUTicks from, const Parse::CPUTicks& to) {
    // With a previous idle count of 500 and a new one of 480, idle becomes 480 and its difference
    // 0.
    from.user = std::min(from.user, to.user);
    from.system = std::min(from.system, to.system);
    from.idle = std::min(from.idle, to.idle);
    from.nice = std::min(from.nice, to.nice);
    return from;
}

// Fills each empty function, so that the members can call them unchecked. The applications folders
// and the user stay optional and are settled where they are used.
Sampler::System withDefaults(Sampler::System system) {
    if (system.root.empty()) system.root = "/";
    if (system.home.empty()) system.home = Platform::homeDirectory();
    if (!system.monotonicNanos) system.monotonicNanos = Platform::monotonicNanos;
    if (!system.wallClock) system.wallClock = Corvane::now;
    if (!system.sleep)
        system.sleep = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
    if (!system.run) system.run = Shell::run;
    if (!system.dockerCLI) system.dockerCLI = [] { return Shell::dockerCLI(); };
    return system;
}

// The kernel's name of another user's process, as the path to group it by, when it is the name of
// a language-model runtime's program: the person may not read that process's program, and a
// runtime is often a system service of its own user, whose fix goes through the runtime's own tool
// and signals nothing. A name is whole only when shorter than the 15 bytes the kernel keeps, and a
// program's name holds no slash. Empty for any other name.
std::string runtimeNamed(const std::string& kernelName) {
    constexpr std::size_t kept = 15;
    if (kernelName.size() >= kept || kernelName.find('/') != std::string::npos) return {};
    return Parse::group(kernelName, false).kind == GroupKind::llm ? kernelName : std::string();
}

}  // namespace

Sampler::Sampler() : Sampler(System{}) {}

Sampler::Sampler(System system) : system_(withDefaults(std::move(system))) {
    // Machine time is nanoseconds here: the timebase is 1/1.
    timebase = {1, 1};
    cores = Platform::activeProcessorCount(system_.root);
    user_ = system_.user.value_or(Platform::userID());
    reader_ = std::make_unique<Platform::ProcessReader>(system_.root, system_.incremental);
}

Sampler::~Sampler() = default;

const Platform::DesktopApps& Sampler::desktopApps() {
    if (!apps_)
        apps_ = std::make_unique<Platform::DesktopApps>(
            system_.applicationFolders.value_or(Platform::applicationFolders()), system_.root);
    else
        apps_->refresh();  // only when an applications folder changed
    return *apps_;
}

Parse::CPUTicks Sampler::readTicks() const {
    auto load = Platform::hostCPULoad(system_.root);
    return Parse::CPUTicks{load.user, load.system, load.idle, load.nice};
}

Snapshot Sampler::sample(const RegularApps& regularApps, PID excludePID) { return measure(&regularApps, excludePID); }

Snapshot Sampler::sample(PID excludePID) { return measure(nullptr, excludePID); }

// Takes the same lock as a measurement, so it waits for one in progress, including its priming
// second. The list is returned as a copy.
std::vector<Platform::RunningApplication> Sampler::runningApplications() const {
    std::lock_guard serial(executor_);
    return running_;
}

struct Sampler::Record {
    PID pid;
    PID ppid;
    // Owned by the carried paths, which only grow during the pass; none when the pass reads no programs.
    const std::string* path;
    Bytes footprint;
    std::uint64_t minorFaults;
    std::uint64_t cpu;
    std::uint64_t start;
    std::optional<std::uint32_t> owner;
    const Platform::DesktopApp* app;
};

struct Sampler::Reading {
    std::vector<Record> records;
    std::vector<Platform::ListedProcess> listed;  // the person's processes of desktop apps
};

struct Sampler::Classified {
    GroupMap ids;
    ParentMap parents;
    bool dockerRunning = false;   // Docker Desktop runs
    bool simulatorsSeen = false;  // a simulator was seen
};

// Each group with its members, whose footprints its memory is made of.
struct Sampler::Gathered {
    AppGroup group;
    Members members;
};

// The group a process is counted in, and what it is there.
struct Sampler::Placement {
    const Parse::GroupID* own;
    std::optional<Parse::GroupID> ancestor;  // an agent whose helper it is
    enum class Role { none, helper, session } role = Role::none;
    const Parse::GroupID& gid() const { return ancestor ? *ancestor : *own; }
};

struct Sampler::Tools {
    std::vector<SimDevice> simulators;
    std::optional<DockerStatus> docker;
};

Snapshot Sampler::measure(const RegularApps* regularApps, PID excludePID) {
    std::lock_guard serial(executor_);
    primedNow_ = !carried_.ticks;
    if (primedNow_) prime(regularApps, excludePID);

    const std::uint64_t now = system_.monotonicNanos();
    const CPUStats cpu = cpuSinceLast();
    Pass pass = runPass(Stages{}, regularApps, excludePID, now);
    Tools tools = readTools(pass);
    // The same page-count reading gives the swap-ins and the memory figures.
    const auto vm = Platform::vmStatistics(system_.root);
    const double swapIns = swapInRate(vm.swapins);
    return assemble(std::move(pass), std::move(tools), cpu, vm, swapIns);
}

void Sampler::prime(const RegularApps* regularApps, PID excludePID) {
    // What the pass after the wait measures against (processor and start times) and nothing more.
    runPass(Stages{.group = false, .keepTimes = true, .readingsUntil = std::nullopt}, regularApps, excludePID,
            system_.monotonicNanos());
    carried_.ticks = readTicks();
    carried_.swapIns = SwapIns{Platform::vmStatistics(system_.root).swapins, system_.wallClock()};
    // The second runs from the counters just read. Within it a pass reads ahead what the
    // measurement after the wait needs, so that it has only what changed to read: the desktop
    // apps' index, the processes' paths, owners and memory, and the proportional figures of the
    // groups that share pages, as many as the second leaves time for. Its groups are thrown away
    // and it keeps no times: the measurement is measured against the priming pass's.
    const std::uint64_t counted = system_.monotonicNanos();
    runPass(Stages{.group = true, .keepTimes = false, .readingsUntil = counted + kPrimingNanos}, regularApps,
            excludePID, counted);
    const std::uint64_t spent = system_.monotonicNanos() - counted;
    system_.sleep(std::max(0.0, 1.0 - static_cast<double>(spent) / 1e9));
}

CPUStats Sampler::cpuSinceLast() {
    auto ticks = readTicks();
    CPUStats cpu = carried_.ticks ? Parse::cpu(notAbove(*carried_.ticks, ticks), ticks) : CPUStats::idle;
    carried_.ticks = ticks;
    return cpu;
}

Sampler::Tools Sampler::readTools(const Pass& pass) {
    std::future<std::vector<SimDevice>> simulatorsRead;
    std::future<std::optional<std::vector<DockerContainer>>> containersRead;
    if (pass.simulatorsSeen)
        simulatorsRead = std::async(std::launch::async, [this] { return readSimulators(system_); });
    if (pass.dockerRunning)
        containersRead = std::async(std::launch::async, [this]() -> std::optional<std::vector<DockerContainer>> {
            auto cli = system_.dockerCLI();
            if (!cli) return std::nullopt;
            auto out = system_.run(*cli, {"stats", "--no-stream", "--format", "{{json .}}"}, 6);
            if (!out || out->status != 0) return std::nullopt;
            return Parse::dockerStats(out->stdout);
        });
    Tools tools;
    if (simulatorsRead.valid()) tools.simulators = simulatorsRead.get();
    std::optional<std::vector<DockerContainer>> containers;
    if (containersRead.valid()) containers = containersRead.get();

    // Whether Docker runs.
    if (pass.dockerRunning) {
        DockerStatus status;
        status.running = true;
        for (const auto& g : pass.groups)
            if (g.kind == GroupKind::docker) {
                status.backendMemory = g.memory;
                break;
            }
        status.containers = std::move(containers);
        status.diskImageBytes = dockerDiskImageSize(system_);
        tools.docker = std::move(status);
    }
    return tools;
}

double Sampler::swapInRate(std::uint64_t swapins) {
    const auto& last = carried_.swapIns;
    double rate = 0;
    if (last && swapins >= last->count) {
        double seconds = system_.wallClock() - last->at;
        if (seconds > 0)
            rate = static_cast<double>(Platform::pageSize()) * static_cast<double>(swapins - last->count) / seconds;
    }
    carried_.swapIns = SwapIns{swapins, system_.wallClock()};
    return rate;
}

Snapshot Sampler::assemble(Pass&& pass, Tools&& tools, const CPUStats& cpu, const VMCounts& vm, double swapInRate) {
    // Load, disk, memory, swap, pressure, uptime and heat, then the snapshot of them all.
    auto load = Platform::loadAverages(system_.root);
    auto [diskFree, diskTotal] = readDisk(system_);
    MemoryStats memory = readMemory(system_, vm);
    auto swapUsage = Platform::swapUsage(system_.root).value_or(Platform::SwapUsage{});
    MemoryPressure pressure = readPressure(system_);
    double uptime = readUptime(system_);
    Thermal thermal = thermalFromRaw(Platform::thermalState(system_.root)).value_or(Thermal::nominal);

    // No group holds more than the memory in use: beyond it a figure counts pages more than once.
    const Bytes inUse = memory.used();
    for (auto& g : pass.groups) g.memory = std::min(g.memory, inUse);
    if (tools.docker) tools.docker->backendMemory = std::min(tools.docker->backendMemory, inUse);

    Snapshot snapshot;
    snapshot.memory = memory;
    snapshot.swap = SwapStats{swapUsage.total, swapUsage.used};
    snapshot.pressure = pressure;
    snapshot.cpu = cpu;
    snapshot.load = LoadAverages{load[0], load[1], load[2]};
    snapshot.cores = cores;
    snapshot.uptime = uptime;
    snapshot.diskFree = diskFree;
    snapshot.diskTotal = diskTotal;
    snapshot.thermal = thermal;
    snapshot.swapInRate = swapInRate;
    snapshot.groups = std::move(pass.groups);
    snapshot.simulators = std::move(tools.simulators);
    snapshot.docker = std::move(tools.docker);
    snapshot.date = system_.wallClock();
    return snapshot;
}

namespace {

// A group whose processes' footprints add up to less is too small to be shown or to make a finding,
// whatever pages its processes share.
constexpr Bytes kWorthSharingOut = 32ull << 20;
// Readings of the proportional figures walk the page tables: about 0.4 ms for a process of 40 MB,
// more for a larger one. A steady pass takes at most kReadsPerPass in all, whatever the number of
// groups, and at most kReadsPerGroup for one group; of those, at most kOldReadsPerPass only for
// their age, one for a group none of whose readings is newer than kReadAgainAfter passes.
constexpr std::size_t kReadsPerPass = 48;
constexpr std::size_t kReadsPerGroup = 24;
constexpr std::size_t kOldReadsPerPass = 4;
constexpr unsigned kReadAgainAfter = 64;

bool worthSharingOut(std::size_t members, Bytes sum) { return members >= 2 && sum >= kWorthSharingOut; }

// A change of more than a sixteenth.
bool changed(std::uint64_t then, std::uint64_t now) {
    const std::uint64_t difference = then > now ? then - now : now - then;
    return difference > std::max(then, now) / 16;
}

// The pages a process faulted in since its reading (a page copied on write is one of them, also
// when its footprint stays the same) stand for more than a sixteenth of its footprint.
bool faultedOver(std::uint64_t faultsThen, std::uint64_t faultsNow, Bytes footprint) {
    static const Bytes page = std::max<Bytes>(Platform::pageSize(), 1);
    return faultsNow > faultsThen && faultsNow - faultsThen > footprint / 16 / page;
}

// A process's proportional figure moved by more than a sixteenth of its footprint beyond what its
// footprint moved: pages it shares were copied, or let go by a process that shared them.
bool sharingMoved(Bytes footprintThen, Bytes proportionalThen, Bytes footprintNow, Bytes proportionalNow) {
    const double moved = (static_cast<double>(proportionalNow) - static_cast<double>(proportionalThen)) -
                         (static_cast<double>(footprintNow) - static_cast<double>(footprintThen));
    return std::abs(moved) > static_cast<double>(footprintNow) / 16;
}

}  // namespace

// The readings the groups want, in the order a pass takes them: those whose figures are most in
// doubt first. A group wants at most kReadsPerGroup of: its members without a reading (in doubt:
// their footprints, and for the first of a group without any reading, the whole group's); those
// whose reading something says is out of date (their footprints: their own or the group's size
// changed by more than a sixteenth, or another member's reading said the group's sharing changed
// since); those whose faults since their reading stand for more than a sixteenth of their
// footprint (the pages they faulted in, at most their footprints). Equal doubts keep the groups'
// order, larger groups first. After them, for what no cheap figure shows, come the groups that
// want nothing else and none of whose readings is newer than kReadAgainAfter passes, the oldest
// reading of each (the oldest first, at most kOldReadsPerPass): one member at a time, so that a
// group's members take turns, and a reading that finds the group's sharing moved puts the others
// out of date (takeReading).
std::vector<Sampler::WantedReading> Sampler::wantedReadings(const std::vector<const Members*>& groups) {
    using Why = WantedReading::Why;
    static const Bytes page = std::max<Bytes>(Platform::pageSize(), 1);
    const unsigned pass = carried_.proportions.pass;
    std::vector<WantedReading> wanted, old;
    for (const Members* group : groups) {
        const auto count = static_cast<std::uint64_t>(group->size());
        const std::size_t first = wanted.size();
        Bytes sum = 0;
        std::optional<std::size_t> oldest;    // the member with the oldest reading
        unsigned oldestIn = 0, newestIn = 0;  // the passes of the oldest and the youngest reading
        for (std::size_t i = 0; i < group->size(); ++i) {
            const Member& m = (*group)[i];
            sum = saturatingAdd(sum, m.footprint);
            auto known = carried_.proportions.byProcess.find(m.pid);
            if (known == carried_.proportions.byProcess.end() || known->second.start != m.start) {
                wanted.push_back({Why::unread, group, i, m.footprint});
                continue;
            }
            Proportion& p = known->second;
            p.seenIn = pass;
            if (!p.proportional) continue;
            newestIn = oldest ? std::max(newestIn, p.readIn) : p.readIn;
            if (!oldest || p.readIn < oldestIn) {
                oldest = i;
                oldestIn = p.readIn;
            }
            if (p.outOfDate || changed(p.footprint, m.footprint) ||
                changed(static_cast<std::uint64_t>(p.members), count))
                wanted.push_back({Why::outOfDate, group, i, m.footprint});
            else if (faultedOver(p.minorFaults, m.minorFaults, m.footprint))
                wanted.push_back(
                    {Why::faulted, group, i, std::min(m.footprint, (m.minorFaults - p.minorFaults) * page)});
        }
        if (oldest && wanted.size() == first && pass - newestIn >= kReadAgainAfter)
            old.push_back({Why::old, group, *oldest, 0, pass - oldestIn});
        const auto own = wanted.begin() + static_cast<std::ptrdiff_t>(first);
        std::stable_sort(own, wanted.end(),
                         [](const WantedReading& a, const WantedReading& b) { return a.doubt > b.doubt; });
        if (wanted.size() - first > kReadsPerGroup) wanted.resize(first + kReadsPerGroup);
        if (!oldest && wanted.size() > first) wanted[first].doubt = sum;
    }
    std::stable_sort(wanted.begin(), wanted.end(),
                     [](const WantedReading& a, const WantedReading& b) { return a.doubt > b.doubt; });
    std::stable_sort(old.begin(), old.end(),
                     [](const WantedReading& a, const WantedReading& b) { return a.age > b.age; });
    if (old.size() > kOldReadsPerPass) old.resize(kOldReadsPerPass);
    wanted.insert(wanted.end(), old.begin(), old.end());
    return wanted;
}

// A reading taken again for the faults or the age of a process that finds its sharing moved
// (sharingMoved) puts the readings of its group's other members out of date: the pages it copied,
// or another process let go, were theirs too. Those taken in this pass already stand.
void Sampler::takeReading(const WantedReading& wanted) {
    using Why = WantedReading::Why;
    auto& kept = carried_.proportions.byProcess;
    const unsigned pass = carried_.proportions.pass;
    const Member& m = (*wanted.group)[wanted.member];
    Proportion reading{m.start,
                       m.footprint,
                       m.minorFaults,
                       Platform::proportionalFootprint(m.pid, system_.root),
                       static_cast<Int>(wanted.group->size()),
                       pass,
                       pass};
    Proportion& slot = kept[m.pid];
    const bool moved = (wanted.why == Why::faulted || wanted.why == Why::old) && slot.proportional &&
                       reading.proportional &&
                       sharingMoved(slot.footprint, *slot.proportional, m.footprint, *reading.proportional);
    slot = reading;
    if (!moved) return;
    for (const Member& other : *wanted.group) {
        auto known = kept.find(other.pid);
        if (known != kept.end() && known->second.start == other.start && known->second.readIn != pass)
            known->second.outOfDate = true;
    }
}

void Sampler::readProportions(const std::vector<const Members*>& groups, const ReadingBudget& budget) {
    std::size_t taken = 0;
    for (const WantedReading& wanted : wantedReadings(groups)) {
        if (taken == budget.most || (budget.until && system_.monotonicNanos() >= *budget.until)) break;
        takeReading(wanted);
        ++taken;
    }
    const unsigned pass = carried_.proportions.pass++;
    std::erase_if(carried_.proportions.byProcess, [&](const auto& item) { return item.second.seenIn != pass; });
}

// The memory a group's processes hold together. Their footprints count a page copied on write
// after a fork, or a page of shared memory, in every process that maps it; the proportional
// figures split such a page among them (for a group worth it: see readProportions). A member with
// a reading counts its footprint now times the share of it the reading found; a member without
// one counts its footprint times the share found over the members read (its footprint when none
// was read); a member whose figures cannot be read counts its footprint.
Bytes Sampler::sharedOut(const Members& members, Bytes sum) const {
    if (!worthSharingOut(members.size(), sum)) return sum;
    const auto& kept = carried_.proportions.byProcess;
    double measured = 0, ofFootprints = 0, total = 0, unread = 0;
    for (const auto& m : members) {
        auto known = kept.find(m.pid);
        const double footprint = static_cast<double>(m.footprint);
        if (known == kept.end() || known->second.start != m.start) {
            unread += footprint;
            continue;
        }
        const Proportion& p = known->second;
        double share = 1;
        if (p.proportional && p.footprint > 0)
            share = std::min(1.0, static_cast<double>(*p.proportional) / static_cast<double>(p.footprint));
        else if (p.proportional)
            share = 0;
        total += footprint * share;
        if (p.proportional) {
            measured += footprint * share;
            ofFootprints += footprint;
        }
    }
    total += ofFootprints > 0 ? unread * (measured / ofFootprints) : unread;
    return total >= static_cast<double>(sum) ? sum : static_cast<Bytes>(total);
}

Sampler::Pass Sampler::runPass(const Stages& stages, const RegularApps* regularApps, PID excludePID,
                               std::uint64_t now) {
    const Reading reading = readProcesses(excludePID, stages.group);
    Pass pass;
    if (stages.group) {
        running_ = Platform::runningApplications(reading.listed, user_);
        RegularApps ownPass;
        if (!regularApps) {
            for (const auto& app : running_)
                if (app.pid != excludePID) ownPass.insert_or_assign(app.bundlePath, app.pid);
            regularApps = &ownPass;
        }
        const Classified classified = classify(reading.records);
        pass.dockerRunning = classified.dockerRunning;
        pass.simulatorsSeen = classified.simulatorsSeen;
        // Elapsed machine time since the pass the times are of.
        const std::uint64_t elapsed = carried_.wall == 0 ? 0 : (now - carried_.wall) * timebase.first / timebase.second;
        Gathering groups = gather(reading.records, classified, *regularApps, elapsed);
        shareOut(groups, stages);
        pass.groups = largestFirst(std::move(groups));
    }
    carryOver(reading.records, now, stages.keepTimes);
    return pass;
}

Sampler::Reading Sampler::readProcesses(PID excludePID, bool programs) {
    Reading reading;
    if (programs) desktopApps();
    auto pids = listPIDs(system_);
    if (!programs) std::erase_if(pids, [&](PID pid) { return pid <= 0 || pid == excludePID; });
    reading.records.reserve(pids.size());
    // A new sampler's first measurement is what a command waits for: its passes are shared out.
    const auto usages = reader_->usages(pids, /*withFootprint=*/programs, /*shared=*/primedNow_);
    for (std::size_t i = 0; i < pids.size(); ++i) {
        const PID pid = pids[i];
        const auto& usage = usages[i];
        if (pid <= 0 || !usage) continue;
        const std::uint64_t start = usage->start;
        const std::uint64_t cpu = cpuNanos(usage->userTime, usage->systemTime);
        if (!programs) {
            reading.records.push_back({pid, 0, nullptr, 0, 0, cpu, start, usage->owner, nullptr});
            continue;
        }
        const PathEntry& entry = pathEntry(pid, start, usage->name, usage->parent, ownArguments(usage->owner));
        const Platform::DesktopApp* app = apps_->owner(entry.path);
        if (app && usage->owner == user_)
            reading.listed.push_back({pid, usage->parent, start, usage->owner, app, entry.path});
        if (pid == excludePID) continue;
        reading.records.push_back(
            {pid, entry.ppid, &entry.path, usage->footprint, usage->minorFaults, cpu, start, usage->owner, app});
    }
    reader_->endPass();
    return reading;
}

Sampler::Classified Sampler::classify(const std::vector<Record>& records) const {
    Classified classified;
    for (const auto& r : records) {
        std::string_view p = *r.path;
        if (p.find("/Docker.app/") != std::string_view::npos) classified.dockerRunning = true;
        if (p.ends_with("/launchd_sim")) classified.simulatorsSeen = true;
    }
    classified.ids.reserve(records.size());
    classified.parents.reserve(records.size());
    for (const auto& r : records) {
        std::optional<bool> person;
        if (r.owner) person = *r.owner == user_;
        classified.ids.emplace(r.pid, groupWith(*r.path, classified.dockerRunning, person, r.app));
        classified.parents.emplace(r.pid, r.ppid);
    }
    return classified;
}

Sampler::Placement Sampler::place(const Record& r, const Classified& classified) const {
    Placement placement{&classified.ids.at(r.pid), std::nullopt};
    if (placement.own->kind == GroupKind::process) {
        placement.ancestor = agentAncestor(r.pid, classified.parents, classified.ids);
        if (placement.ancestor) placement.role = Placement::Role::helper;
    } else if (placement.own->kind == GroupKind::agent) {
        auto parent = classified.ids.find(r.ppid);
        if (parent == classified.ids.end() || parent->second.kind != GroupKind::agent)
            placement.role = Placement::Role::session;
    }
    return placement;
}

double Sampler::cpuShare(const Record& r, std::uint64_t elapsed) const {
    auto previous = carried_.times.find(r.pid);
    if (previous == carried_.times.end() || previous->second.start != r.start || elapsed == 0 ||
        r.cpu < previous->second.cpuNanos)
        return 0;
    const double capacity = static_cast<double>(cores) * static_cast<double>(elapsed);
    return static_cast<double>(r.cpu - previous->second.cpuNanos) / capacity;
}

Sampler::Gathering Sampler::gather(const std::vector<Record>& records, const Classified& classified,
                                   const RegularApps& regularApps, std::uint64_t elapsed) {
    Gathering groups;
    for (const auto& r : records) {
        const Placement placement = place(r, classified);
        const Parse::GroupID& gid = placement.gid();
        auto found = groups.find(gid.key);
        if (found == groups.end())
            found =
                groups
                    .emplace(
                        gid.key,
                        Gathered{AppGroup(gid.key, displayName(gid, system_), gid.kind, gid.bundlePath, 0, 0, 0), {}})
                    .first;
        AppGroup& group = found->second.group;
        group.memory = saturatingAdd(group.memory, r.footprint);  // the footprints' sum until shared out
        found->second.members.push_back({r.pid, r.start, r.footprint, r.minorFaults});
        group.cpu += cpuShare(r, elapsed);
        group.processCount += 1;
        group.pids.push_back(r.pid);
        group.starts.push_back(r.start);
        group.programs.push_back(*r.path);
        if (placement.role == Placement::Role::helper) group.helpers += 1;
        if (placement.role == Placement::Role::session) group.sessions += 1;
        if (gid.kind == GroupKind::llm && !group.toolPath && lastComponent(*r.path) == "ollama") {
            // Another user's program is never run as the person: for a server of its own user (a
            // system service) its tool is the one installed where the system's tools are.
            if (r.owner && *r.owner != user_)
                group.toolPath = Shell::findTool("ollama", system_.root);
            else if (r.path->starts_with('/'))
                group.toolPath = *r.path;  // a program's name alone is no tool to run
        }
        if (!group.quittablePID && gid.bundlePath) {
            auto app = regularApps.find(*gid.bundlePath);
            if (app != regularApps.end()) group.quittablePID = app->second;
        }
    }
    return groups;
}

void Sampler::shareOut(Gathering& groups, const Stages& stages) {
    // From the proportional readings of the groups worth them, the largest groups by their
    // footprints first.
    std::vector<const Gathered*> bySize;
    for (const auto& [key, g] : groups)
        if (worthSharingOut(g.members.size(), g.group.memory)) bySize.push_back(&g);
    std::sort(bySize.begin(), bySize.end(),
              [](const Gathered* a, const Gathered* b) { return a->group.memory > b->group.memory; });
    std::vector<const Members*> sharing;
    sharing.reserve(bySize.size());
    for (const Gathered* g : bySize) sharing.push_back(&g->members);
    readProportions(sharing, stages.readingsUntil ? ReadingBudget{SIZE_MAX, stages.readingsUntil}
                                                  : ReadingBudget{kReadsPerPass, {}});
    for (auto& [key, g] : groups) g.group.memory = sharedOut(g.members, g.group.memory);
}

std::vector<AppGroup> Sampler::largestFirst(Gathering&& groups) {
    std::vector<AppGroup> sorted;
    sorted.reserve(groups.size());
    for (auto& [key, g] : groups) sorted.push_back(std::move(g.group));
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const AppGroup& a, const AppGroup& b) { return a.memory > b.memory; });
    return sorted;
}

void Sampler::carryOver(const std::vector<Record>& records, std::uint64_t now, bool keepTimes) {
    if (keepTimes) {
        std::unordered_map<PID, ProcTime> times;
        times.reserve(records.size());
        for (const auto& r : records) times[r.pid] = ProcTime{r.start, r.cpu};
        carried_.times = std::move(times);
        carried_.wall = now;
    }
    std::erase_if(carried_.paths, [&](const auto& item) { return !carried_.times.count(item.first); });
}

const Sampler::PathEntry& Sampler::pathEntry(PID pid, std::uint64_t start, const std::string& name, PID parent,
                                             bool ownArguments) {
    auto& paths = carried_.paths;
    auto entry = paths.find(pid);
    if (entry == paths.end() || entry->second.start != start || entry->second.name != name) {
        std::string program = path(pid, system_, ownArguments);
        if (program.empty() && !ownArguments) program = runtimeNamed(name);
        entry = paths.insert_or_assign(pid, PathEntry{start, std::move(program), parent, name}).first;
    }
    return entry->second;
}

std::uint64_t Sampler::cpuNanos(std::uint64_t userTime, std::uint64_t systemTime) const {
    return (userTime + systemTime) * timebase.first / timebase.second;
}

std::vector<PID> Sampler::listPIDs(const System& system) { return Platform::listPIDs(system.root); }

std::string Sampler::path(PID pid, const System& system, bool ownArguments) {
    return Platform::processPath(pid, system.root, ownArguments);
}

// Looks up the desktop app itself, then decides as the measurement does; a null `apps` skips that
// lookup.
Parse::GroupID Sampler::group(std::string_view path, bool dockerRunning, std::optional<bool> ownedByPerson,
                              const Platform::DesktopApps* apps) {
    return groupWith(path, dockerRunning, ownedByPerson, apps ? apps->owner(path) : nullptr);
}

Parse::GroupID Sampler::groupWith(std::string_view path, bool dockerRunning, std::optional<bool> ownedByPerson,
                                  const Platform::DesktopApp* app) {
    Parse::GroupID gid = Parse::group(path, dockerRunning);
    // Apps, agents and test browsers are the person's: another user's process is never among them,
    // whatever it runs. A model runtime is often a system service of its own user; its fix goes
    // through its own tool and signals nothing, so its group holds it whoever runs it.
    const bool another = ownedByPerson && !*ownedByPerson;
    switch (gid.kind) {
        case GroupKind::simulators:
        case GroupKind::docker:
        case GroupKind::llm: return gid;  // simulators, Docker and language models come first
        case GroupKind::agent:
        case GroupKind::automation:
            if (!another) return gid;  // then agents and test browsers
            break;
        case GroupKind::process:
            if (gid.key == "vm") return gid;  // and virtual machines
            break;
        case GroupKind::app:
        case GroupKind::system: break;
    }
    if (app && !another) return Parse::GroupID{app->entryPath, app->name, GroupKind::app, app->entryPath};
    if ((gid.kind == GroupKind::app && !another) || !ownedByPerson) return gid;
    const std::string name(lastComponent(path));
    if (*ownedByPerson) {
        if (gid.kind != GroupKind::system) return gid;
        return Parse::GroupID{"exe:" + name, name.empty() ? "Unknown" : name, GroupKind::process, std::nullopt};
    }
    if (gid.kind == GroupKind::system) return gid;
    if (auto activity = Activity::matching(name))
        return Parse::GroupID{"sys:" + activity->key, activity->name, GroupKind::system, std::nullopt};
    return Parse::GroupID{"macos", "macOS", GroupKind::system, std::nullopt};
}

std::optional<Parse::GroupID> Sampler::agentAncestor(PID pid, const ParentMap& parents, const GroupMap& ids) {
    auto parent = parents.find(pid);
    if (parent == parents.end()) return std::nullopt;
    PID cur = parent->second;
    // The first round looks at the parent and the twelfth at the twelfth ancestor. The bound also
    // ends the walk if the parent links form a loop.
    for (int i = 0; i < 12; ++i) {
        // Stops at process 1 and at 0, which stands for an unreadable parent.
        if (cur < 2) return std::nullopt;
        auto id = ids.find(cur);
        if (id != ids.end() && id->second.kind == GroupKind::agent) return id->second;
        auto next = parents.find(cur);
        // An ancestor that was not recorded, such as the excluded process, ends the walk.
        if (next == parents.end()) return std::nullopt;
        cur = next->second;
    }
    return std::nullopt;
}

std::string Sampler::displayName(const Parse::GroupID& gid, const System& system) {
    if (gid.kind != GroupKind::app || !gid.bundlePath) return gid.name;
    // Never destroyed: a worker may still be sampling while exit() runs.
    static std::mutex nameLock;
    static auto& nameCache = *new std::unordered_map<std::string, std::string>;
    const std::string bundle = under(system.root, *gid.bundlePath);
    // Keyed by the group's own name too: a desktop entry whose Name= changed is named afresh.
    const std::string key = bundle + '\0' + gid.name;
    std::lock_guard lock(nameLock);
    if (auto cached = nameCache.find(key); cached != nameCache.end()) return cached->second;
    auto name = Platform::bundleInfoString(bundle, "CFBundleDisplayName");
    if (!name) name = Platform::bundleInfoString(bundle, "CFBundleName");
    std::string result = name.value_or(gid.name);
    nameCache.emplace(key, result);
    return result;
}

std::vector<SimDevice> Sampler::readSimulators(const System& system) {
    // Without this framework there are no simulators to list, and the tool is not started.
    if (!Platform::fileExists(under(system.root, "/Library/Developer/PrivateFrameworks/CoreSimulator.framework")))
        return {};
    // Callers may pass a System that has not been through withDefaults(), hence the fallback here
    // and in the other static readers.
    auto run = system.run ? system.run : Shell::run;
    auto out = run("/usr/bin/xcrun", {"simctl", "list", "devices", "booted", "-j"}, 6);
    if (!out || out->status != 0) return {};
    return Parse::bootedSimulators(out->stdout);
}

std::optional<Bytes> Sampler::dockerDiskImageSize(const System& system) {
    std::string home = system.home.empty() ? Platform::homeDirectory() : system.home;
    if (home.empty()) return std::nullopt;
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return Platform::allocatedSize(
        under(system.root, home + "/Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw"));
}

std::pair<Bytes, Bytes> Sampler::readDisk(const System& system) {
    auto capacity = Platform::volumeCapacity(system.root.empty() ? "/" : system.root);
    // Zero for both figures means that the capacity could not be read.
    if (!capacity) return {0, 0};
    return {capacity->available, capacity->total};
}

MemoryStats Sampler::readMemory(const System& system, const VMCounts& pages) {
    return Parse::memory(pages, Platform::pageSize(), Platform::installedMemory(system.root));
}

MemoryPressure Sampler::readPressure(const System& system) {
    auto level = Platform::memoryPressureLevel(system.root);
    // An unreadable level counts as normal.
    return level ? memoryPressure(*level) : MemoryPressure::normal;
}

double Sampler::readUptime(const System& system) {
    if (auto boot = Platform::bootTime(system.root)) {
        // The offset moves the wall clock to the epoch of the boot time. If that gives 1600.5 and
        // the boot time is 1000 seconds and 500,000 microseconds, the uptime is 600 seconds.
        Timestamp wall = system.wallClock ? system.wallClock() : Corvane::now();
        return wall + kReferenceDateOffset - (static_cast<double>(boot->seconds) + boot->microseconds / 1'000'000.0);
    }
    // Used only when there is no boot time; 0 when the uptime cannot be read either.
    return Platform::systemUptime(system.root).value_or(0);
}

}  // namespace Corvane
