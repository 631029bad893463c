// Running desktop applications: the person's processes matched to installed desktop entries, a
// polite request to quit (SIGTERM to the main process, never anything else), and entry icons.

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

#include "Corvane/platform/Platform.h"
#include "Corvane/platform/linux/DesktopEntry.h"
#include "Corvane/platform/linux/Fields.h"
#include "Corvane/platform/linux/Read.h"

namespace Corvane::Platform {

using namespace Linux;

namespace {

// State letter and start time (nanoseconds since boot, as processUsage gives it) of a process.
struct Liveness {
    char state = 0;
    std::uint64_t start = 0;
};

std::optional<Liveness> liveness(std::int32_t pid, const std::string& root) {
    auto usage = processUsage(pid, root);
    if (!usage) return std::nullopt;
    auto stat = readFile(joinRoot(root, "/proc/" + std::to_string(pid) + "/stat"), 4096);
    if (!stat) return std::nullopt;
    auto close = stat->rfind(") ");
    if (close == std::string::npos || close + 2 >= stat->size()) return std::nullopt;
    return Liveness{(*stat)[close + 2], usage->start};
}

// Still the listed process, and not one that has exited and waits to be reaped.
bool isListedProcess(const RunningApplication& app, const std::string& root) {
    auto now = liveness(app.pid, root);
    return now && now->start == app.start && now->state != 'Z' && now->state != 'X';
}

// The index of this user's desktop applications, read again only when an applications folder changed.
std::vector<RunningApplication> listedApplications(const std::string& root) {
    static std::mutex lock;
    static std::map<std::pair<std::string, std::vector<std::string>>, std::unique_ptr<DesktopApps>> indexes;
    const std::vector<std::string> folders = applicationFolders();
    std::lock_guard guard(lock);
    auto& index = indexes[{root, folders}];
    if (!index) {
        index = std::make_unique<DesktopApps>(folders, root);
    } else {
        index->refresh();
    }
    return runningApplications(*index, userID(), root);
}

}  // namespace

std::vector<RunningApplication> runningApplications(const std::string& root) { return listedApplications(root); }

std::vector<RunningApplication> runningApplications(const DesktopApps& apps, std::uint32_t user, const std::string& root) {
    std::vector<ListedProcess> processes;
    for (std::int32_t pid : listPIDs(root)) {
        auto usage = processUsage(pid, root);
        if (!usage || usage->owner != user) continue;
        processes.push_back({pid, usage->parent, usage->start, usage->owner, apps.owner(processPath(pid, root))});
    }
    return runningApplications(processes, user);
}

std::vector<RunningApplication> runningApplications(const std::vector<ListedProcess>& listed, std::uint32_t user) {
    std::map<std::int32_t, const ListedProcess*> processes;  // the user's processes of an app, by pid
    for (const ListedProcess& process : listed)
        if (process.app && process.owner == user) processes.emplace(process.pid, &process);
    // Per app, its lowest process whose parent is not a process of the same app.
    std::map<const DesktopApp*, const ListedProcess*> mains;
    for (const auto& [pid, process] : processes) {
        auto parent = processes.find(process->parent);
        if (parent != processes.end() && parent->second->app == process->app) continue;
        mains.try_emplace(process->app, process);
    }
    std::vector<RunningApplication> running;
    for (const auto& [app, process] : mains)
        running.push_back({app->entryPath, app->id, app->name, process->pid, process->start});
    std::sort(running.begin(), running.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    return running;
}

bool terminateApplication(const RunningApplication& app, const std::string& root) {
    if (app.pid <= 1 || app.pid == processID()) return false;
    // A descriptor for the process first, then the check: once the descriptor is open, the signal
    // can only reach the process that was checked, even if the id were reused meanwhile.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, app.pid, 0));
    if (fd < 0) {
        // Kernels before 5.3, or a sandbox that filters the call: the checked signal by id.
        if (errno != ENOSYS && errno != EPERM) return false;
        return isListedProcess(app, root) && ::kill(app.pid, SIGTERM) == 0;
    }
    bool sent = isListedProcess(app, root) && ::syscall(SYS_pidfd_send_signal, fd, SIGTERM, nullptr, 0) == 0;
    ::close(fd);
    return sent;
}

bool isTerminated(const RunningApplication& app, const std::string& root) { return !isListedProcess(app, root); }

std::optional<std::string> desktopEntryIcon(const std::string& entryPath) {
    auto text = readFile(entryPath, 256 * 1024);
    if (!text) return std::nullopt;
    auto entry = parseDesktopEntry(*text, personLanguages());
    std::string_view icon = trimmed(entry.icon);
    if (icon.empty()) return std::nullopt;
    return std::string(icon);
}

}  // namespace Corvane::Platform
