// Host counters from procfs and sysfs: CPU ticks, memory pages, swap, pressure, boot time,
// thermal zones, load and processor count; volume capacities from statvfs.

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "Corvane/platform/Platform.h"
#include "Corvane/platform/linux/Fields.h"
#include "Corvane/platform/linux/Read.h"

namespace Corvane::Platform {

using namespace Linux;

namespace {

std::optional<std::string> readProc(const std::string& root, std::string_view path) {
    return readFile(joinRoot(root, path));
}

// The line of `text` that starts with `word` followed by a blank, without that word and blank.
std::optional<std::string_view> lineAfterWord(std::string_view text, std::string_view word) {
    // The blank must follow directly, so "cpu" finds the line of totals and not that of "cpu0".
    return lineAfter(text, word, " \t");
}

// kB values of /proc/meminfo, zero when missing or malformed.
std::uint64_t meminfoBytes(std::string_view meminfo, std::string_view key) {
    auto kB = keyedNumber(meminfo, key).value_or(0);
    // Saturates instead of wrapping, so an absurdly large value cannot turn into a small one.
    return kB > UINT64_MAX / 1024 ? UINT64_MAX : kB * 1024;
}

}  // namespace

// Folds the ticks of all processors into four sums. "cpu 100 5 50 900 20 1 2 3" gives user 100,
// nice 5, system 50+1+2+3 = 56 and, on a first reading, idle 900+20 = 920. An unreadable file or a
// missing line returns the default CPULoad.
CPULoad hostCPULoad(const std::string& root) {
    CPULoad load;
    auto stat = readProc(root, "/proc/stat");
    if (!stat) return load;
    auto rest = lineAfterWord(*stat, "cpu");
    if (!rest) return load;
    // user nice system idle iowait irq softirq steal (guest time is already part of user).
    std::uint64_t field[8] = {};
    std::string_view line = *rest;
    for (auto& f : field) {
        auto v = takeUnsigned(line);
        // A shorter line ends the loop early and leaves the remaining fields at zero.
        if (!v) break;
        f = *v;
    }
    // The kernel's iowait can step back (its share of a CPU's idle time is re-attributed to idle
    // when the waiting ends), which would pull the idle sum below its last value. The highest
    // iowait read so far, per tree, stands in for it, so that idle never goes backwards for it.
    // Never destroyed: a worker may still be sampling while exit() runs.
    static std::mutex lock;
    static auto& highestIOWait = *new std::map<std::string, std::uint64_t>;
    std::uint64_t iowait = field[4];
    {
        std::lock_guard guard(lock);
        // A tree seen for the first time starts at zero, so its first reading stands. Later
        // readings of 500 and then 480 both yield 500.
        auto& highest = highestIOWait[root];
        highest = std::max(highest, iowait);
        iowait = highest;
    }
    load.user = field[0];
    load.nice = field[1];
    load.system = field[2] + field[5] + field[6] + field[7];
    load.idle = field[3] + iowait;
    return load;
}

std::uint64_t pageSize() {
    static const std::uint64_t size = [] {
        long s = ::sysconf(_SC_PAGESIZE);
        // The fallback keeps the result above zero, which the divisions in vmStatistics rely on.
        return s > 0 ? static_cast<std::uint64_t>(s) : 4096u;
    }();
    return size;
}

// Collects page counts from three independent sources; one that cannot be read leaves the others
// in effect. The meminfo step assigns and the zram step adds to two of the same fields, so meminfo
// must come first.
VMStatistics vmStatistics(const std::string& root) {
    VMStatistics vm;
    const std::uint64_t page = pageSize();
    if (auto meminfo = readProc(root, "/proc/meminfo")) {
        // From kB to bytes to pages, rounded down: 8192 kB are 8388608 bytes, or 2048 pages of
        // 4096.
        auto pages = [&](std::string_view key) { return meminfoBytes(*meminfo, key) / page; };
        vm.free = pages("MemFree");
        vm.active = pages("Active");
        vm.inactive = pages("Inactive");
        // Memory the kernel cannot reclaim by paging: unevictable pages, unreclaimable slab,
        // kernel stacks and page tables.
        vm.wired = pages("Unevictable") + pages("SUnreclaim") + pages("KernelStack") + pages("PageTables");
        vm.compressorOccupied = pages("Zswap");
        vm.storedInCompressor = pages("Zswapped");
        vm.anonymous = pages("AnonPages");
        vm.fileBacked = pages("Active(file)") + pages("Inactive(file)");
    }
    // zram devices: orig_data_size, compr_data_size, mem_used_total, ... in bytes.
    const std::string block = joinRoot(root, "/sys/block");
    for (const auto& name : listDirectory(block)) {
        if (name.rfind("zram", 0) != 0) continue;
        auto stat = readFile(block + "/" + name + "/mm_stat");
        if (!stat) continue;
        auto fields = words(*stat);
        if (fields.size() < 3) continue;
        // Field 0 is the size before compression. Field 2, not field 1, gives the memory occupied,
        // since it includes the allocator's overhead. Each device is rounded down to pages
        // separately.
        vm.storedInCompressor += parseUnsigned(fields[0]).value_or(0) / page;
        vm.compressorOccupied += parseUnsigned(fields[2]).value_or(0) / page;
    }
    if (auto vmstat = readProc(root, "/proc/vmstat")) {
        // pswpin already counts pages, so it is not divided by the page size.
        if (auto in = lineAfterWord(*vmstat, "pswpin")) vm.swapins = parseUnsigned(*in).value_or(0);
    }
    return vm;
}

// Adds up the ranges of the online list: "0-3,6,8-11" gives 4+1+4 = 9. A malformed list is dropped
// whole, not counted up to the error. The result is at least 1.
int activeProcessorCount(const std::string& root) {
    constexpr long kMaxProcessors = 1 << 16;
    // The online list, for example "0-3,6,8-11".
    if (auto online = readFirstLine(joinRoot(root, "/sys/devices/system/cpu/online"))) {
        long count = 0;
        std::string_view list = *online;
        bool valid = !list.empty();
        while (valid && !list.empty()) {
            auto first = takeUnsigned(list);
            if (!first) {
                valid = false;
                break;
            }
            std::uint64_t last = *first;
            if (!list.empty() && list.front() == '-') {
                list.remove_prefix(1);
                auto l = takeUnsigned(list);
                // A descending range such as "5-2" must stop here, or the unsigned subtraction
                // below would wrap.
                if (!l || *l < *first) {
                    valid = false;
                    break;
                }
                last = *l;
            }
            // No kernel numbers processors beyond a few thousand; a wider list is not one.
            if (last - *first >= static_cast<std::uint64_t>(kMaxProcessors) ||
                count + static_cast<long>(last - *first + 1) > kMaxProcessors) {
                // The first test bounds the span before it is cast to long and added; the second
                // bounds the running total, so the final cast to int fits.
                valid = false;
                break;
            }
            count += static_cast<long>(last - *first + 1);
            if (!list.empty()) {
                if (list.front() != ',') {
                    valid = false;
                    break;
                }
                list.remove_prefix(1);
            }
        }
        if (valid && count > 0) return static_cast<int>(count);
    }
    // sysconf describes the running machine, so it may answer only when `root` is the real root
    // and not some other tree.
    if (joinRoot(root, "/") == "/") {
        long n = ::sysconf(_SC_NPROCESSORS_ONLN);
        if (n > 0) return static_cast<int>(n);
    }
    return 1;
}

std::optional<SwapUsage> swapUsage(const std::string& root) {
    auto meminfo = readProc(root, "/proc/meminfo");
    if (!meminfo) return std::nullopt;
    auto total = keyedNumber(*meminfo, "SwapTotal");
    auto free = keyedNumber(*meminfo, "SwapFree");
    // meminfoBytes returns zero for a missing key, so presence is checked separately. A machine
    // without swap has both lines at 0 and gets a valid usage of zero.
    if (!total || !free) return std::nullopt;
    SwapUsage swap;
    swap.total = meminfoBytes(*meminfo, "SwapTotal");
    std::uint64_t freeBytes = meminfoBytes(*meminfo, "SwapFree");
    // Free above total would wrap the unsigned subtraction, so it counts as nothing used.
    swap.used = swap.total > freeBytes ? swap.total - freeBytes : 0;
    return swap;
}

// Returns 1, 2 or 4, rising with the pressure. Stall percentages decide when there is a readable
// "some" value; otherwise the share of available memory does.
std::optional<int> memoryPressureLevel(const std::string& root) {
    // Pressure stall information: "some avg10=1.23 ..." and "full avg10=0.00 ...".
    if (auto psi = readProc(root, "/proc/pressure/memory")) {
        auto avg10 = [&](std::string_view kind) -> std::optional<double> {
            auto rest = lineAfterWord(*psi, kind);
            if (!rest) return std::nullopt;
            for (auto word : words(*rest))
                if (word.substr(0, 6) == "avg10=") return parseDouble(word.substr(6));
            return std::nullopt;
        };
        if (auto some = avg10("some")) {
            // "full" is tested first because it stands for the worse state, in which all non-idle
            // tasks stall at once. Some 25 with full 3 gives 2; some 25 with full 12 gives 4. A
            // missing "full" line counts as 0.
            if (avg10("full").value_or(0) >= 10) return 4;
            if (*some >= 10) return 2;
            return 1;
        }
    }
    // Without pressure stall information: the share of memory still available.
    auto meminfo = readProc(root, "/proc/meminfo");
    if (!meminfo) return std::nullopt;
    auto total = keyedNumber(*meminfo, "MemTotal");
    auto available = keyedNumber(*meminfo, "MemAvailable");
    if (!total || !available || *total == 0) return std::nullopt;
    // Both values are in kB, so the unit cancels out: 1600000 of 16000000 is 0.10, which gives 2.
    double share = static_cast<double>(*available) / static_cast<double>(*total);
    if (share < 0.05) return 4;
    if (share < 0.15) return 2;
    return 1;
}

std::optional<BootTime> bootTime(const std::string& root) {
    auto stat = readProc(root, "/proc/stat");
    if (!stat) return std::nullopt;
    auto rest = lineAfterWord(*stat, "btime");
    if (!rest) return std::nullopt;
    auto seconds = parseUnsigned(*rest);
    // Zero counts as no boot time, and the upper bound keeps the cast to a signed value from
    // changing it.
    if (!seconds || *seconds == 0 || *seconds > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return BootTime{static_cast<std::int64_t>(*seconds), 0};
}

std::optional<double> systemUptime(const std::string& root) {
    auto line = readFirstLine(joinRoot(root, "/proc/uptime"));
    if (!line) return std::nullopt;
    auto fields = words(*line);
    if (fields.empty()) return std::nullopt;
    auto up = parseDouble(fields[0]);
    if (!up || *up < 0) return std::nullopt;
    return up;
}

// Returns 0 to 3. With a passive trip at 95000 and a critical one at 105000 (thousandths of a
// degree), 84000 gives 0, 85000 gives 1, 95000 gives 2 and 105000 gives 3. Without any readable
// zone the result is 0.
int thermalState(const std::string& root) {
    const std::string base = joinRoot(root, "/sys/class/thermal");
    // The hottest zone, judged against its own trip points.
    std::optional<std::int64_t> hottest;
    std::string hottestZone;
    for (const auto& name : listDirectory(base)) {
        if (name.rfind("thermal_zone", 0) != 0) continue;
        auto temp = readFirstLine(base + "/" + name + "/temp");
        auto value = temp ? parseSigned(*temp) : std::nullopt;
        if (!value) continue;
        // Zones compare by absolute temperature, not by distance to their limits; on a tie the
        // first in natural order stays.
        if (!hottest || *value > *hottest) {
            hottest = value;
            hottestZone = base + "/" + name;
        }
    }
    if (!hottest) return 0;
    std::optional<std::int64_t> critical, hot, lowestPassive;
    // Takes the trip numbers from the directory, so gaps in the numbering do no harm.
    for (unsigned n : numberedEntries(hottestZone, "trip_point_", "_type")) {
        std::string prefix = hottestZone + "/trip_point_" + std::to_string(n);
        auto type = readFirstLine(prefix + "_type");
        auto tempText = readFirstLine(prefix + "_temp");
        auto temp = tempText ? parseSigned(*tempText) : std::nullopt;
        // Unset trips read as 0 or below (often -273200); they never count.
        if (!type || !temp || *temp <= 0) continue;
        // Several trips of one type reduce to the lowest, the first to be reached.
        auto lower = [&](std::optional<std::int64_t>& slot) { slot = slot ? std::min(*slot, *temp) : *temp; };
        if (*type == "critical")
            lower(critical);
        else if (*type == "hot")
            lower(hot);
        else if (*type == "passive") {
            // A passive trip serves twice: reaching it counts as hot, and coming within 10 degrees
            // of it gives the level below.
            lower(hot);
            lower(lowestPassive);
        }
    }
    // Checked from the most severe down, since a temperature above the critical trip usually
    // passes the lower tests too.
    if (critical && *hottest >= *critical) return 3;
    if (hot && *hottest >= *hot) return 2;
    if (lowestPassive && *hottest >= *lowestPassive - 10000) return 1;
    return 0;
}

std::array<double, 3> loadAverages(const std::string& root) {
    std::array<double, 3> load{0, 0, 0};
    if (auto line = readFirstLine(joinRoot(root, "/proc/loadavg"))) {
        auto fields = words(*line);
        if (fields.size() >= 3) {
            auto one = parseDouble(fields[0]), five = parseDouble(fields[1]), fifteen = parseDouble(fields[2]);
            // All three must parse; otherwise none is used, so file values never mix with those of
            // the fallback.
            if (one && five && fifteen) return {*one, *five, *fifteen};
        }
    }
    if (joinRoot(root, "/") == "/") {
        double values[3] = {0, 0, 0};
        // getloadavg may deliver fewer samples than asked for; then the zeros stay.
        if (::getloadavg(values, 3) == 3) load = {values[0], values[1], values[2]};
    }
    return load;
}

std::optional<VolumeCapacity> volumeCapacity(const std::string& path) {
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) != 0) return std::nullopt;
    VolumeCapacity capacity;
    // f_bavail leaves out blocks reserved for privileged users, so total minus available counts
    // them as used. Both counts are in units of f_frsize, not f_bsize: 262144 blocks of 4096 bytes
    // are 1 GiB. The cast comes first so that the product is computed in 64 bits.
    capacity.available = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    capacity.total = static_cast<std::uint64_t>(fs.f_blocks) * fs.f_frsize;
    return capacity;
}

}  // namespace Corvane::Platform
