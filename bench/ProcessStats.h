#pragma once
// What the benchmarks read about a process they started: its processor time and resident memory.

#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace Bench {

// utime + stime of a process, in seconds; -1 when unreadable.
inline double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A memory figure of a process's status (VmRSS:, VmHWM: ...) in MB (MiB); -1 when unreadable.
inline double statusMB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            double kB = 0;
            status >> kB;
            return kB / 1024;
        }
        std::getline(status, key);
    }
    return -1;
}

// VmRSS of a process in MB (MiB); -1 when unreadable.
inline double residentMB(pid_t pid) { return statusMB(pid, "VmRSS:"); }
// VmHWM, the most it has held resident so far, in MB (MiB); -1 when unreadable.
inline double peakResidentMB(pid_t pid) { return statusMB(pid, "VmHWM:"); }

}  // namespace Bench
