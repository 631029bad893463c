// Running desktop applications: the person's processes matched to installed desktop entries, a
// polite request to quit (SIGTERM to the main process, never anything else), and entry icons.

#include <algorithm>
#include <map>
#include <mutex>

#include "Corvane/platform/Platform.h"
#include "Corvane/platform/linux/DesktopEntry.h"
#include "Corvane/platform/linux/Fields.h"
#include "Corvane/platform/linux/Read.h"

namespace Corvane::Platform {

using namespace Linux;

namespace {

// The index of this user's desktop applications, read again only when an applications folder changed.
std::vector<RunningApplication> listedApplications(const std::string& root) {
    struct Indexes {
        std::mutex lock;
        std::map<std::pair<std::string, std::vector<std::string>>, std::unique_ptr<DesktopApps>> byFolders;
    };
    // Never destroyed: the app and the command modes end the process with exit() while a worker
    // may still be listing the applications.
    static auto* indexes = new Indexes;
    const std::vector<std::string> folders = applicationFolders();
    std::lock_guard guard(indexes->lock);
    auto& index = indexes->byFolders[{root, folders}];
    if (!index) {
        index = std::make_unique<DesktopApps>(folders, root);
    } else {
        index->refresh();
    }
    return runningApplications(*index, userID(), root);
}

}  // namespace

std::vector<RunningApplication> runningApplications(const std::string& root) { return listedApplications(root); }

std::vector<RunningApplication> runningApplications(const DesktopApps& apps, std::uint32_t user,
                                                    const std::string& root) {
    std::vector<ListedProcess> processes;
    for (std::int32_t pid : listPIDs(root)) {
        auto usage = processUsage(pid, root);
        if (!usage || usage->owner != user) continue;
        std::string program = processPath(pid, root);
        const DesktopApp* app = apps.owner(program);
        processes.push_back({pid, usage->parent, usage->start, usage->owner, app, std::move(program)});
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
        running.push_back({app->entryPath, app->id, app->name, process->pid, process->start, process->program});
    std::sort(running.begin(), running.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    return running;
}

bool terminateApplication(const RunningApplication& app, const std::string& root) {
    if (app.pid == processID()) return false;
    return terminateProcess(app.pid, app.start, app.program, root);
}

bool isTerminated(const RunningApplication& app, const std::string& root) {
    return !processRuns(app.pid, app.start, root);
}

std::optional<std::string> desktopEntryIcon(const std::string& entryPath) {
    auto text = readRegularFile(entryPath, 256 * 1024);
    if (!text) return std::nullopt;
    auto entry = parseDesktopEntry(*text, personLanguages());
    std::string_view icon = trimmed(entry.icon);
    if (icon.empty()) return std::nullopt;
    return std::string(icon);
}

}  // namespace Corvane::Platform
