// Processes from procfs: the list, the usage record (/proc/PID/stat and /proc/PID/status), the
// executable path and the parent.

#include <unistd.h>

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

std::uint64_t ticksToNanos(std::uint64_t ticks) {
    static const std::uint64_t hz = [] {
        long t = ::sysconf(_SC_CLK_TCK);
        return t > 0 ? static_cast<std::uint64_t>(t) : 100u;
    }();
    return ticks / hz * 1'000'000'000ull + ticks % hz * 1'000'000'000ull / hz;
}

std::uint64_t kBToBytes(std::optional<std::uint64_t> kB) {
    std::uint64_t v = kB.value_or(0);
    return v > UINT64_MAX / 1024 ? UINT64_MAX : v * 1024;
}

}  // namespace

std::vector<std::int32_t> listPIDs(const std::string& root) {
    std::vector<std::int32_t> pids;
    for (const auto& name : listDirectory(joinRoot(root, "/proc"))) {
        auto pid = parseUnsigned(name);
        if (pid && *pid > 0 && *pid <= INT32_MAX) pids.push_back(static_cast<std::int32_t>(*pid));
    }
    return pids;
}

std::optional<ProcessUsage> processUsage(std::int32_t pid, const std::string& root) {
    auto statText = readFile(procPath(root, pid, "stat"), 4096);
    if (!statText) return std::nullopt;
    auto stat = parseStat(*statText);
    if (!stat) return std::nullopt;
    auto flags = parseUnsigned((*stat)[9]);
    auto utime = parseUnsigned((*stat)[14]);
    auto stime = parseUnsigned((*stat)[15]);
    auto start = parseUnsigned((*stat)[22]);
    if (!flags || !utime || !stime || !start || (*flags & kKernelThreadFlag)) return std::nullopt;

    auto status = readFile(procPath(root, pid, "status"), 16384);
    if (!status) return std::nullopt;
    ProcessUsage usage;
    usage.userTime = ticksToNanos(*utime);
    usage.systemTime = ticksToNanos(*stime);
    usage.start = ticksToNanos(*start);
    // A zombie has no memory lines: its footprint is 0.
    usage.footprint = kBToBytes(keyedNumber(*status, "RssAnon")) + kBToBytes(keyedNumber(*status, "RssShmem")) +
                      kBToBytes(keyedNumber(*status, "VmSwap"));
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
        return Text::validUTF8(path);
    }
    // No link (another user's process, or it is exiting): argv[0] when it is an absolute path.
    auto cmdline = readFile(procPath(root, pid, "cmdline"), 4096);
    if (!cmdline || cmdline->empty() || cmdline->front() != '/') return {};
    return Text::validUTF8(std::string_view(cmdline->c_str()));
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
