// Processes from procfs: the list, the usage record (/proc/PID/stat and /proc/PID/status), the
// executable path and the parent.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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

// The fields of /proc/PID/stat that a usage record needs, picked in one walk.
struct UsageFields {
    std::string_view parent, flags, userTicks, systemTicks, startTicks;
};

std::optional<UsageFields> usageFields(std::string_view text) {
    auto close = text.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    text.remove_prefix(close + 1);
    UsageFields out;
    std::size_t number = 2, i = 0;
    while (number < 22) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
        if (i == text.size()) return std::nullopt;  // up to starttime (field 22)
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n') ++i;
        const std::string_view field = text.substr(start, i - start);
        switch (++number) {
            case 4: out.parent = field; break;
            case 9: out.flags = field; break;
            case 14: out.userTicks = field; break;
            case 15: out.systemTicks = field; break;
            case 22: out.startTicks = field; break;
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

// A file of one process. These are made whole when they are opened, so a read that does not fill
// the buffer has read all of it; a file that fills it is read to its end.
std::optional<std::string_view> readProcessFile(const std::string& root, std::int32_t pid, const char* file,
                                                char* buffer, std::size_t size, std::string& spill) {
    int fd = openProcessFile(root, pid, file);
    if (fd < 0) return std::nullopt;
    ssize_t n;
    do {
        n = ::read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        ::close(fd);
        return std::nullopt;
    }
    if (static_cast<std::size_t>(n) < size) {
        ::close(fd);
        return std::string_view(buffer, static_cast<std::size_t>(n));
    }
    spill.assign(buffer, static_cast<std::size_t>(n));
    char more[8192];
    while (spill.size() < (1u << 20)) {
        n = ::read(fd, more, sizeof more);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        spill.append(more, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return std::string_view(spill);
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

std::optional<ProcessUsage> processUsage(std::int32_t pid, const std::string& root, bool withFootprint) {
    // Buffers a little larger than the files usually are: the kernel takes longer over reads that
    // ask for much more than a page.
    char buffer[2048];
    std::string spill;
    auto statText = readProcessFile(root, pid, "stat", buffer, sizeof buffer, spill);
    if (!statText) return std::nullopt;
    auto stat = usageFields(*statText);
    if (!stat) return std::nullopt;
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
    if (!withFootprint) return usage;

    char statusBuffer[4096];
    auto status = readProcessFile(root, pid, "status", statusBuffer, sizeof statusBuffer, spill);
    if (!status) return std::nullopt;
    // A zombie has no memory lines: its footprint is 0.
    usage.footprint = footprintKB(*status) * 1024;
    if (auto uid = keyedNumber(*status, "Uid"); uid && *uid <= UINT32_MAX) usage.owner = static_cast<std::uint32_t>(*uid);
    return usage;
}

std::string processPath(std::int32_t pid, const std::string& root) {
    char buffer[4096];
    ssize_t n = ::readlink(procPath(root, pid, "exe").c_str(), buffer, sizeof buffer);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer) {
        std::string_view path(buffer, static_cast<std::size_t>(n));
        constexpr std::string_view deleted = " (deleted)";
        if (path.size() > deleted.size() && path.substr(path.size() - deleted.size()) == deleted)
            path.remove_suffix(deleted.size());
        return Text::withoutControls(path);
    }
    // No link (another user's process, or it is exiting): argv[0] when it is an absolute path.
    auto cmdline = readFile(procPath(root, pid, "cmdline"), 4096);
    if (!cmdline || cmdline->empty() || cmdline->front() != '/') return {};
    return Text::withoutControls(std::string_view(cmdline->c_str()));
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
