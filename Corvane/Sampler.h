#pragma once
// Takes one Snapshot of the machine per call. Keeps the counters of the previous call, so that
// every rate is a difference against it; the first call on a new Sampler primes the counters and
// waits one second before measuring. Calls run one at a time.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Corvane/Parse.h"
#include "Corvane/Shell.h"
#include "Corvane/Snapshot.h"

namespace Corvane {

namespace Platform {
class DesktopApps;
struct DesktopApp;
class ProcessReader;
struct RunningApplication;
}  // namespace Platform

class Sampler {
public:
    // Bundle path of each running regular app to its process id.
    using RegularApps = std::map<std::string, PID>;

    // What the sampler reads through. The defaults read this machine; tests substitute a
    // recorded tree, clocks and tools.
    struct System {
        std::string root = "/";  // where /proc, /sys and the files it looks at are read
        std::string home;        // the user's home folder; empty: this user's
        std::function<std::uint64_t()> monotonicNanos;
        std::function<Timestamp()> wallClock;
        std::function<void(double seconds)> sleep;
        std::function<std::optional<Shell::Output>(const std::string&, const std::vector<std::string>&, double)> run;
        std::function<std::optional<std::string>()> dockerCLI;
        // The applications folders of the desktop entries (system paths, read below `root`);
        // nothing: the person's XDG folders.
        std::optional<std::vector<std::string>> applicationFolders;
        // The person's user id; nothing: this process's.
        std::optional<std::uint32_t> user;
        // False: every process file is read afresh on every pass (what the incremental reading
        // must always agree with).
        bool incremental = true;
    };

    struct ProcTime {
        std::uint64_t start = 0;     // start time, machine time units
        std::uint64_t cpuNanos = 0;  // user plus system time
    };
    struct PathEntry {
        std::uint64_t start = 0;
        std::string path;  // empty when unreadable (another user's model runtime: its kernel name)
        PID ppid = 0;      // 0 when unreadable
        std::string name;  // the kernel's name of the process when the path was read
    };
    using ParentMap = std::unordered_map<PID, PID>;
    using GroupMap = std::unordered_map<PID, Parse::GroupID>;

    Sampler();
    explicit Sampler(System system);
    ~Sampler();
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    // One measurement. `excludePID` is left out entirely. Never fails; blocks for about a second
    // on the first call and while the simulator or Docker tools run (6 seconds at most each).
    Snapshot sample(const RegularApps& regularApps, PID excludePID);
    // The same with the regular apps read in the measurement's own pass over the processes: the
    // person's running desktop applications (as Platform::runningApplications lists them), each
    // bundle path with its main process, without the one of `excludePID`.
    Snapshot sample(PID excludePID);
    // The person's running desktop applications as the last measurement found them.
    std::vector<Platform::RunningApplication> runningApplications() const;

    // System readers; each reads afresh and never fails.
    static std::vector<SimDevice> readSimulators(const System& system);
    static std::optional<Bytes> dockerDiskImageSize(const System& system);
    static std::pair<Bytes, Bytes> readDisk(const System& system);  // (free, total)
    // Memory from page counts already read (the same reading gives the swap-ins).
    static MemoryStats readMemory(const System& system, const VMCounts& pages);
    static MemoryPressure readPressure(const System& system);
    static double readUptime(const System& system);

    // Process helpers.
    static std::vector<PID> listPIDs(const System& system);
    // Another user's process is never named by its arguments (`ownArguments` false).
    static std::string path(PID pid, const System& system, bool ownArguments = true);
    // The group of one process on this platform. Parse::group's groups for simulators, Docker,
    // virtual machines and language-model runtimes come first, as they are; then, unless the
    // process is known to be another user's, those of coding agents and test browsers, and the installed
    // desktop app whose program is the executable or whose install folder holds it: an app group
    // keyed by the entry's path and named by it. Then, when the owner is known, the system's own
    // group for a process of another user than the person and the executable's own group for a
    // process of the person. Parse::group's result otherwise.
    static Parse::GroupID group(std::string_view path, bool dockerRunning, std::optional<bool> ownedByPerson,
                                const Platform::DesktopApps* apps);
    // The group of the nearest coding-agent ancestor (parent up to the twelfth ancestor).
    static std::optional<Parse::GroupID> agentAncestor(PID pid, const ParentMap& parents, const GroupMap& ids);
    // The name shown for a new group: an app bundle's own display name, cached per bundle path and
    // group name for the life of the process; the group's name otherwise.
    static std::string displayName(const Parse::GroupID& gid, const System& system);

private:
    struct Pass {
        std::vector<AppGroup> groups;
        bool simulatorsSeen = false;
        bool dockerRunning = false;
    };
    // The stages of a pass over the processes, each over the records of the one before: read
    // (usage, path, owner and app of each process), classify (each process's own group and the
    // machine's signs), group (agents' helpers and sessions, processor shares, memory sums), share
    // out (pages shared within a group counted once), assemble (largest first). Every pass reads;
    // a pass that keeps its times is the one the next pass measures against.
    struct Stages {
        // Classify, group, share out and assemble; without them the pass reads only what its
        // times need (the priming pass, whose groups would be thrown away).
        bool group = true;
        // The next pass measures its processor shares against this pass's times.
        bool keepTimes = true;
        // Proportional readings taken until this machine time, as many as it leaves room for (the
        // pass read ahead in a new sampler's priming second); nothing: a steady pass's budget.
        std::optional<std::uint64_t> readingsUntil;
    };
    struct Record;
    struct Reading;
    struct Classified;
    struct Gathered;
    using Gathering = std::unordered_map<std::string, Gathered>;
    struct Placement;
    struct Tools;
    // One pass. Without `regularApps`, those of this pass.
    Pass runPass(const Stages& stages, const RegularApps* regularApps, PID excludePID, std::uint64_t now);
    // Read: every process's usage; with `programs`, its path, parent, app and the person's running
    // applications too (the excluded process counts only for them); without, the excluded process
    // is not read.
    Reading readProcesses(PID excludePID, bool programs);
    // Classify: each process's own group and parent, and what the paths say of the machine.
    Classified classify(const std::vector<Record>& records) const;
    // Group: each record into its group, an agent's helper into the agent's, with its share of
    // the processors over `elapsed` machine time and its footprint added to the group's memory.
    Gathering gather(const std::vector<Record>& records, const Classified& classified, const RegularApps& regularApps,
                     std::uint64_t elapsed);
    Placement place(const Record& record, const Classified& classified) const;
    double cpuShare(const Record& record, std::uint64_t elapsed) const;
    // Share out: each group's memory with the pages its processes share counted once.
    void shareOut(Gathering& groups, const Stages& stages);
    // Assemble: the groups, largest first.
    static std::vector<AppGroup> largestFirst(Gathering&& groups);
    // Keeps this pass's times for the next, and paths only of processes the kept times hold.
    void carryOver(const std::vector<Record>& records, std::uint64_t now, bool keepTimes);

    Snapshot measure(const RegularApps* regularApps, PID excludePID);
    // A new sampler's first pass, counters to measure against and the second's wait.
    void prime(const RegularApps* regularApps, PID excludePID);
    // The machine's processor use since the previous call.
    CPUStats cpuSinceLast();
    // The simulator and Docker tools, concurrently, only when the pass calls for them.
    Tools readTools(const Pass& pass);
    // The rate of swap-ins since the previous call, from `swapins` now.
    double swapInRate(std::uint64_t swapins);
    Snapshot assemble(Pass&& pass, Tools&& tools, const CPUStats& cpu, const VMCounts& vm, double swapInRate);

    static Parse::GroupID groupWith(std::string_view path, bool dockerRunning, std::optional<bool> ownedByPerson,
                                    const Platform::DesktopApp* app);
    // A group's processes, whose footprints its memory is made of.
    struct Member {
        PID pid;
        std::uint64_t start;
        Bytes footprint;
        std::uint64_t minorFaults;
    };
    using Members = std::vector<Member>;
    // How many proportional readings one pass may take.
    struct ReadingBudget {
        std::size_t most;                    // in all
        std::optional<std::uint64_t> until;  // and none from this machine time on
    };
    // Takes the proportional readings the groups (those worth them, largest first) want, within
    // `budget`, and forgets those of processes none of them holds.
    void readProportions(const std::vector<const Members*>& groups, const ReadingBudget& budget);
    // One reading a pass wants, and why.
    struct WantedReading {
        enum class Why { unread, outOfDate, faulted, old } why;
        const Members* group;
        std::size_t member;
        Bytes doubt = 0;   // how much of the group's figure it may change
        unsigned age = 0;  // of an old reading, in passes
    };
    // The readings the groups want, in the order a pass takes them: see the .cpp.
    std::vector<WantedReading> wantedReadings(const std::vector<const Members*>& groups);
    // Takes one reading; when it finds the group's sharing moved, the others' go out of date.
    void takeReading(const WantedReading& wanted);
    // A group's memory with the pages its processes share counted once, from the readings kept;
    // `sum` is their footprints added up.
    Bytes sharedOut(const Members& members, Bytes sum) const;
    // The cached path and parent of a process, read afresh when its start time changed or it took
    // another name (it executed another program, whose path the cache does not know).
    const PathEntry& pathEntry(PID pid, std::uint64_t start, const std::string& name, PID parent, bool ownArguments);
    bool ownArguments(const std::optional<std::uint32_t>& owner) const { return !owner || *owner == user_; }
    std::uint64_t cpuNanos(std::uint64_t userTime, std::uint64_t systemTime) const;
    // The index of the installed desktop apps, read on first use and again when a folder changed.
    const Platform::DesktopApps& desktopApps();
    Parse::CPUTicks readTicks() const;

    System system_;
    mutable std::mutex executor_;  // one operation at a time
    std::unique_ptr<Platform::DesktopApps> apps_;
    std::unique_ptr<Platform::ProcessReader> reader_;
    std::vector<Platform::RunningApplication> running_;  // as the last pass found them
    bool primedNow_ = false;                             // this call primed the sampler
    std::uint32_t user_ = 0;

    struct SwapIns {
        std::uint64_t count = 0;
        Timestamp at = 0;
    };
    // What the proportional figures of a process said when they were last read.
    struct Proportion {
        std::uint64_t start = 0;
        Bytes footprint = 0;                // the process's footprint then
        std::uint64_t minorFaults = 0;      // and its minor faults
        std::optional<Bytes> proportional;  // nothing: they cannot be read
        Int members = 0;                    // the size of its group then
        unsigned readIn = 0;                // the pass of the reading
        unsigned seenIn = 0;                // the last pass that looked at it
        bool outOfDate = false;             // another member's reading since said the group's sharing changed
    };
    // The readings kept from pass to pass, and the passes their ages are counted in.
    struct Proportions {
        std::unordered_map<PID, Proportion> byProcess;
        unsigned pass = 0;
    };
    // What one call leaves for the next: the counters every rate is a difference against, and
    // the caches of what stays the same from pass to pass.
    struct Carried {
        std::optional<Parse::CPUTicks> ticks;  // nothing: the sampler is not primed yet
        std::optional<SwapIns> swapIns;
        std::uint64_t wall = 0;                    // machine time of the pass `times` are of
        std::unordered_map<PID, ProcTime> times;   // each process's processor time then
        std::unordered_map<PID, PathEntry> paths;  // of the processes `times` holds
        Proportions proportions;
    };
    Carried carried_;
    std::pair<std::uint64_t, std::uint64_t> timebase;  // (numer, denom)
    Int cores;
};

}  // namespace Corvane
