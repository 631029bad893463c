// Processes from procfs: the list, the usage record (/proc/PID/stat and /proc/PID/status), the
// proportional figures (/proc/PID/smaps_rollup), the executable path and the parent.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <cerrno>
#include <charconv>
#include <climits>

#include "Corvane/platform/Platform.h"
#include "Corvane/Text.h"
#include "Corvane/platform/linux/Fields.h"
#include "Corvane/platform/linux/Read.h"

namespace Corvane::Platform {

using namespace Linux;

namespace {

constexpr std::uint64_t kKernelThreadFlag = 0x00200000;  // PF_KTHREAD

std::string procPath(const std::string& root, std::int32_t pid, const char* file) {
    std::string path = joinRoot(root, "/proc/");
    path += std::to_string(pid);
    path += '/';
    path += file;
    return path;
}

// The fields of /proc/PID/stat after the command name, numbered as proc(5) numbers them (field 3
// is the state). The name may hold blanks and parentheses, so it ends at the last ")".
struct StatFields {
    std::vector<std::string_view> fields;
    std::string_view operator[](std::size_t number) const {
        return number >= 3 && number - 3 < fields.size() ? fields[number - 3] : std::string_view();
    }
};

std::optional<StatFields> parseStat(std::string_view text) {
    auto close = text.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    StatFields stat;
    stat.fields = words(text.substr(close + 1));
    if (stat.fields.size() < 20) return std::nullopt;  // up to starttime (field 22)
    return stat;
}

// The fields of /proc/PID/stat that a usage record needs, picked in one walk; the virtual and
// resident sizes (fields 23 and 24) tell a reader that the memory changed.
struct UsageFields {
    std::string_view name, parent, flags, minorFaults, userTicks, systemTicks, startTicks, virtualSize, residentPages;
};

std::optional<UsageFields> usageFields(std::string_view text) {
    auto open = text.find('('), close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    UsageFields out;
    out.name = text.substr(open + 1, close - open - 1);
    text.remove_prefix(close + 1);
    std::size_t number = 2, i = 0;
    while (number < 24) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
        if (i == text.size()) {
            if (number < 22) return std::nullopt;  // up to starttime (field 22)
            break;
        }
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n') ++i;
        const std::string_view field = text.substr(start, i - start);
        switch (++number) {
            case 4: out.parent = field; break;
            case 9: out.flags = field; break;
            case 10: out.minorFaults = field; break;
            case 14: out.userTicks = field; break;
            case 15: out.systemTicks = field; break;
            case 22: out.startTicks = field; break;
            case 23: out.virtualSize = field; break;
            case 24: out.residentPages = field; break;
            default: break;
        }
    }
    return out;
}

// RssAnon + RssShmem + VmSwap of /proc/PID/status, in kB; a line that is missing counts as 0.
std::uint64_t footprintKB(std::string_view status) {
    std::uint64_t sum = 0;
    for (std::string_view key : {"\nRssAnon:", "\nRssShmem:", "\nVmSwap:"}) {
        auto at = status.find(key);
        if (at == std::string_view::npos) continue;
        std::string_view rest = status.substr(at + key.size());
        const std::uint64_t kB = std::min(takeUnsigned(rest).value_or(0), UINT64_MAX / 1024);
        sum = sum > UINT64_MAX / 1024 - kB ? UINT64_MAX / 1024 : sum + kB;
    }
    return sum;
}

// This machine's /proc, kept open for the life of the process: opening a process's file relative
// to it saves walking the path's first two folders on every open.
int procFolder() {
    static const int fd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

// Opens `file` of process `pid` below `root`.
int openProcessFile(const std::string& root, std::int32_t pid, const char* file) {
    if ((root.empty() || root == "/") && procFolder() >= 0) {
        char relative[48];
        char* end = std::to_chars(relative, relative + 16, pid).ptr;
        *end++ = '/';
        for (const char* c = file; *c && end < relative + sizeof relative - 1; ++c) *end++ = *c;
        *end = '\0';
        return ::openat(procFolder(), relative, O_RDONLY | O_CLOEXEC);
    }
    return ::open(procPath(root, pid, file).c_str(), O_RDONLY | O_CLOEXEC);
}

// Reads an open process file from its start; spills into `spill` when it fills the buffer. These
// files are made whole when they are opened (and again when read from the start), so a read that
// does not fill the buffer has read all of it; a file that fills it is read to its end.
std::optional<std::string_view> readFromStart(int fd, char* buffer, std::size_t size, std::string& spill) {
    ssize_t n;
    do {
        n = ::pread(fd, buffer, size, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < size) return std::string_view(buffer, static_cast<std::size_t>(n));
    spill.assign(buffer, static_cast<std::size_t>(n));
    char more[8192];
    while (spill.size() < (1u << 20)) {
        n = ::pread(fd, more, sizeof more, static_cast<off_t>(spill.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        spill.append(more, static_cast<std::size_t>(n));
    }
    return std::string_view(spill);
}

// A file of one process, opened and read whole.
std::optional<std::string_view> readProcessFile(const std::string& root, std::int32_t pid, const char* file,
                                                char* buffer, std::size_t size, std::string& spill) {
    const int fd = openProcessFile(root, pid, file);
    if (fd < 0) return std::nullopt;
    auto text = readFromStart(fd, buffer, size, spill);
    ::close(fd);
    return text;
}

std::uint64_t ticksToNanos(std::uint64_t ticks) {
    static const std::uint64_t hz = [] {
        long t = ::sysconf(_SC_CLK_TCK);
        return t > 0 ? static_cast<std::uint64_t>(t) : 100u;
    }();
    return ticks / hz * 1'000'000'000ull + ticks % hz * 1'000'000'000ull / hz;
}

}  // namespace

std::vector<std::int32_t> listPIDs(const std::string& root) {
    std::vector<std::int32_t> pids;
    DIR* dir = ::opendir(joinRoot(root, "/proc").c_str());
    if (!dir) return pids;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
        auto pid = parseUnsigned(entry->d_name);
        if (pid && *pid <= INT32_MAX) pids.push_back(static_cast<std::int32_t>(*pid));
    }
    ::closedir(dir);
    std::sort(pids.begin(), pids.end());
    return pids;
}

namespace {

// What the memory of a process looks like in its stat file: the virtual and the resident size.
// Nothing when the file does not say.
using MemorySizes = std::optional<std::pair<std::uint64_t, std::uint64_t>>;

// The times, start and parent of a stat file; nothing for a kernel thread or a broken file.
std::optional<ProcessUsage> usageOfStat(std::string_view text, MemorySizes* sizes = nullptr) {
    auto stat = usageFields(text);
    if (!stat) return std::nullopt;
    if (sizes) {
        auto size = parseUnsigned(stat->virtualSize);
        auto resident = parseUnsigned(stat->residentPages);
        *sizes = size && resident ? MemorySizes(std::pair(*size, *resident)) : std::nullopt;
    }
    auto flags = parseUnsigned(stat->flags);
    auto utime = parseUnsigned(stat->userTicks);
    auto stime = parseUnsigned(stat->systemTicks);
    auto start = parseUnsigned(stat->startTicks);
    if (!flags || !utime || !stime || !start || (*flags & kKernelThreadFlag)) return std::nullopt;
    auto parent = parseUnsigned(stat->parent);
    ProcessUsage usage;
    usage.userTime = ticksToNanos(*utime);
    usage.systemTime = ticksToNanos(*stime);
    usage.start = ticksToNanos(*start);
    usage.parent = parent && *parent <= INT32_MAX ? static_cast<std::int32_t>(*parent) : 0;
    usage.name = stat->name;
    usage.minorFaults = parseUnsigned(stat->minorFaults).value_or(0);
    return usage;
}

// The footprint and owner of a status file. A zombie has no memory lines: its footprint is 0.
void takeStatus(std::string_view status, ProcessUsage& usage) {
    usage.footprint = footprintKB(status) * 1024;
    usage.owner.reset();
    if (auto uid = keyedNumber(status, "Uid"); uid && *uid <= UINT32_MAX)
        usage.owner = static_cast<std::uint32_t>(*uid);
}

}  // namespace

std::optional<ProcessUsage> processUsage(std::int32_t pid, const std::string& root, bool withFootprint) {
    // Buffers a little larger than the files usually are: the kernel takes longer over reads that
    // ask for much more than a page.
    char buffer[2048];
    std::string spill;
    auto statText = readProcessFile(root, pid, "stat", buffer, sizeof buffer, spill);
    if (!statText) return std::nullopt;
    auto usage = usageOfStat(*statText);
    if (!usage || !withFootprint) return usage;
    char statusBuffer[4096];
    auto status = readProcessFile(root, pid, "status", statusBuffer, sizeof statusBuffer, spill);
    if (!status) return std::nullopt;
    takeStatus(*status, *usage);
    return usage;
}

std::optional<std::uint64_t> proportionalFootprint(std::int32_t pid, const std::string& root) {
    char buffer[2048];
    std::string spill;
    auto text = readProcessFile(root, pid, "smaps_rollup", buffer, sizeof buffer, spill);
    if (!text) return std::nullopt;
    auto anonymous = keyedNumber(*text, "Pss_Anon");
    if (!anonymous) return std::nullopt;  // a kernel before 5.8 has only the sum with file pages
    // Each figure held below 2^50 kB, so that their sum in bytes cannot overflow.
    constexpr std::uint64_t most = std::uint64_t(1) << 50;
    std::uint64_t kB = std::min(*anonymous, most);
    for (std::string_view key : {"Pss_Shmem", "SwapPss"}) kB += std::min(keyedNumber(*text, key).value_or(0), most);
    return kB * 1024;
}

// ---------------------------------------------------------------------------------------------
// ProcessReader

namespace {

// Every so many passes a process's status is read even when nothing says it changed; spread over
// the passes by process id.
constexpr unsigned kStatusEvery = 8;
// Descriptors never taken by the readers: what the rest of the application may open.
constexpr long kReserve = 384;
// A long process list is read by up to so many threads, each with at least so many processes.
constexpr std::size_t kThreads = 4;
constexpr std::size_t kProcessesPerThread = 500;

// Descriptors all readers of this process keep open, and how many they may.
std::atomic<long> keptByAll{0};
std::atomic<long> keepLimit{0};

// Raises the soft limit of open files to the hard one, once per reader, and sets what the
// readers may keep from it.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    const rlim_t soft =
        limit.rlim_cur == RLIM_INFINITY ? rlim_t(1) << 20 : std::min<rlim_t>(limit.rlim_cur, rlim_t(1) << 20);
    keepLimit = std::max<long>(0, static_cast<long>(soft) - kReserve);
}

// Grows this process's descriptor table at once to hold `count` descriptors, within the limit.
// Grown one step at a time as files are opened, each step of a process with threads waits for
// the other processors (an RCU grace period).
void makeRoomForDescriptors(std::size_t count) {
    static std::atomic<long> room{0};
    const long want = std::min<long>(static_cast<long>(count), keepLimit.load() + kReserve - 1);
    if (want <= room.load()) return;
    const int probe = procFolder();
    if (probe < 0) return;
    // The lowest free descriptor from `want` on: never one in use.
    const int spare = ::fcntl(probe, F_DUPFD_CLOEXEC, static_cast<int>(want));
    if (spare >= 0) ::close(spare);
    room = want;
}

// Closes a descriptor a reader kept and takes it off the counts; nothing when none is kept.
void closeKept(int& fd, std::atomic<std::size_t>& keptByReader) {
    if (fd < 0) return;
    ::close(fd);
    fd = -1;
    --keptByReader;
    --keptByAll;
}

}  // namespace

struct ProcessReader::Entry {
    int stat = -1;       // kept open, or -1
    bool known = false;  // `usage` holds the footprint and owner of a status read
    std::uint64_t start = 0;
    ProcessUsage usage;
    bool swapped = false;
    unsigned statusPass = 0;  // when status was last read, shifted by the process id
    unsigned seen = 0;
    std::pair<std::uint64_t, std::uint64_t> sizes;  // the virtual and resident sizes stat gave then
};

ProcessReader::ProcessReader(std::string root, bool incremental)
    : root_(std::move(root)), incremental_(incremental), keep_(incremental && (root_.empty() || root_ == "/")) {
    if (keep_) raiseDescriptorLimit();
}

ProcessReader::~ProcessReader() {
    for (auto& [pid, entry] : entries_) {
        closeKept(entry->stat, kept_);
        delete entry;
    }
}

std::size_t ProcessReader::keptDescriptors() const { return kept_; }

void ProcessReader::endPass() {
    std::erase_if(entries_, [this](const auto& item) {
        Entry* e = item.second;
        if (e->seen == pass_) return false;
        closeKept(e->stat, kept_);
        delete e;
        return true;
    });
    ++pass_;
}

std::optional<ProcessUsage> ProcessReader::usage(std::int32_t pid, bool withFootprint) {
    if (!incremental_) return processUsage(pid, root_, withFootprint);
    auto [at, added] = entries_.try_emplace(pid, nullptr);
    if (added) at->second = new Entry;
    return read(pid, *at->second, withFootprint);
}

std::vector<std::optional<ProcessUsage>> ProcessReader::usages(const std::vector<std::int32_t>& pids,
                                                               bool withFootprint, bool shared) {
    std::vector<std::optional<ProcessUsage>> out(pids.size());
    if (!incremental_) {
        for (std::size_t i = 0; i < pids.size(); ++i) out[i] = processUsage(pids[i], root_, withFootprint);
        return out;
    }
    std::vector<Entry*> entries(pids.size());
    for (std::size_t i = 0; i < pids.size(); ++i) {
        auto [at, fresh] = entries_.try_emplace(pids[i], nullptr);
        if (fresh) at->second = new Entry;
        entries[i] = at->second;
    }
    if (keep_) makeRoomForDescriptors(pids.size() + 256);
    // The kernel's formatting of the files is nearly all of the cost, and processes are read
    // independently: a long list is shared among a few threads, each with its own stretch.
    const std::size_t threads =
        !shared ? 1
                : std::clamp<std::size_t>(
                      std::min<std::size_t>(pids.size() / kProcessesPerThread, std::thread::hardware_concurrency() / 2),
                      1, kThreads);
    auto stretch = [&](std::size_t part) {
        const std::size_t from = pids.size() * part / threads, to = pids.size() * (part + 1) / threads;
        for (std::size_t i = from; i < to; ++i) out[i] = read(pids[i], *entries[i], withFootprint);
    };
    std::vector<std::thread> helpers;
    for (std::size_t part = 1; part < threads; ++part) helpers.emplace_back(stretch, part);
    stretch(0);
    for (auto& helper : helpers) helper.join();
    return out;
}

std::optional<ProcessUsage> ProcessReader::read(std::int32_t pid, Entry& e, bool withFootprint) {
    e.seen = pass_;

    // One file: read again through its kept descriptor, else opened (and kept while the budget
    // allows) and read. A kept descriptor that no longer answers belongs to a process that is gone.
    auto drop = [this](int& kept) { closeKept(kept, kept_); };
    auto read = [&](int& kept, const char* file, char* buffer, std::size_t size,
                    std::string& spill) -> std::optional<std::string_view> {
        if (kept >= 0) {
            if (auto text = readFromStart(kept, buffer, size, spill)) return text;
            drop(kept);
        }
        if (!keep_ || keptByAll.load(std::memory_order_relaxed) >= keepLimit.load(std::memory_order_relaxed))
            return readProcessFile(root_, pid, file, buffer, size, spill);
        const int fd = openProcessFile(root_, pid, file);
        if (fd < 0) return std::nullopt;
        auto text = readFromStart(fd, buffer, size, spill);
        if (!text) {
            ::close(fd);
            return std::nullopt;
        }
        kept = fd;
        ++kept_;
        ++keptByAll;
        return text;
    };

    char buffer[2048];
    std::string spill;
    auto statText = read(e.stat, "stat", buffer, sizeof buffer, spill);
    if (!statText) {  // gone
        e.known = false;
        return std::nullopt;
    }
    MemorySizes sizes;
    auto usage = usageOfStat(*statText, &sizes);
    if (!usage) return std::nullopt;
    if (e.start != usage->start) e.known = false;  // another process under the same id
    e.start = usage->start;
    if (!withFootprint) return usage;

    // status, the costly file, only when stat's sizes changed since it was last read, for a
    // process with swap, and every few passes.
    const bool same = e.known && sizes && *sizes == e.sizes;
    if (!same || e.swapped || pass_ - e.statusPass >= kStatusEvery) {
        const bool first = !e.known;
        char statusBuffer[4096];
        auto status = readProcessFile(root_, pid, "status", statusBuffer, sizeof statusBuffer, spill);
        if (!status) {
            e.known = false;
            return std::nullopt;
        }
        takeStatus(*status, e.usage);
        e.swapped = keyedNumber(*status, "VmSwap").value_or(0) > 0;
        e.known = sizes.has_value();
        if (sizes) e.sizes = *sizes;
        // The first read (also when a pass without footprints came first, as a priming pass
        // does) is spread over the following passes by process id.
        e.statusPass = pass_ - (first ? static_cast<unsigned>(pid) % kStatusEvery : 0);
    }
    usage->footprint = e.usage.footprint;
    usage->owner = e.usage.owner;
    return usage;
}

namespace {

// The last component of argv[0], else the kernel's name of the process; empty when neither is there.
std::string programName(std::int32_t pid, const std::string& root, std::string_view argv0) {
    while (argv0.size() > 1 && argv0.back() == '/') argv0.remove_suffix(1);
    if (auto slash = argv0.rfind('/'); slash != std::string_view::npos && argv0.size() > 1)
        argv0.remove_prefix(slash + 1);
    if (!argv0.empty() && argv0 != "/") return Text::withoutControls(argv0);
    auto comm = readFile(procPath(root, pid, "comm"), 64);
    if (!comm) return {};
    std::string_view name = *comm;
    if (!name.empty() && name.back() == '\n') name.remove_suffix(1);
    return Text::withoutControls(name);
}

}  // namespace

std::string processPath(std::int32_t pid, const std::string& root, bool ownArguments) {
    char buffer[4096];
    ssize_t n = ::readlink(procPath(root, pid, "exe").c_str(), buffer, sizeof buffer);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer) {
        std::string_view path(buffer, static_cast<std::size_t>(n));
        constexpr std::string_view deleted = " (deleted)";
        bool gone = false;
        if (path.size() > deleted.size() && path.substr(path.size() - deleted.size()) == deleted) {
            path.remove_suffix(deleted.size());
            // Replaced on disk (an update): the path still names the program. Nothing there any
            // more: it named a file that is gone, perhaps a scratch copy.
            gone = ::access(joinRoot(root, path).c_str(), F_OK) != 0;
        }
        // A program run from a memory file, or from no file at all, has no path of its own.
        const bool anonymous = path.empty() || path.front() != '/' || path.starts_with("/memfd:");
        if (!gone && !anonymous) return Text::withoutControls(path);
    }
    if (!ownArguments) return {};
    // No path to go by (or the link cannot be read: the process is exiting, or not dumpable):
    // argv[0] when it is an absolute path, else the program's name.
    auto cmdline = readFile(procPath(root, pid, "cmdline"), 4096);
    std::string_view argv0 = cmdline ? std::string_view(cmdline->c_str()) : std::string_view();
    if (argv0.starts_with('/')) return Text::withoutControls(argv0);
    return programName(pid, root, argv0);
}

std::optional<std::int32_t> processParent(std::int32_t pid, const std::string& root) {
    auto statText = readFile(procPath(root, pid, "stat"), 4096);
    if (!statText) return std::nullopt;
    auto stat = parseStat(*statText);
    if (!stat) return std::nullopt;
    auto ppid = parseUnsigned((*stat)[4]);
    if (!ppid || *ppid > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(*ppid);
}

}  // namespace Corvane::Platform
