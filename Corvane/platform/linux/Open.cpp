// Opening the desktop's tools and desktop entries. Programs are found on the fixed search path the
// command runner uses and started detached; Docker Desktop is its systemd user service. Without a
// graphical system monitor, a terminal shows `top`.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Corvane/Shell.h"
#include "Corvane/platform/Platform.h"
#include "Corvane/platform/linux/DesktopEntry.h"

namespace Corvane::Platform {

namespace {

// How long `systemctl --user start` may take to report the start of the service.
constexpr double kServiceStartLimit = 60;

// The first folder of `searchPath` holding an executable `name`. Relative folders (the empty one
// among them, which would mean the working folder) are skipped.
std::optional<std::string> findProgram(const std::string& name, const std::string& searchPath) {
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    std::size_t begin = 0;
    while (begin <= searchPath.size()) {
        std::size_t end = searchPath.find(':', begin);
        if (end == std::string::npos) end = searchPath.size();
        std::string folder = searchPath.substr(begin, end - begin);
        if (!folder.empty() && folder.front() == '/') {
            std::string candidate = folder + (folder.back() == '/' ? "" : "/") + name;
            if (isExecutableFile(candidate)) return candidate;
        }
        begin = end + 1;
    }
    return std::nullopt;
}

// A program to start and the arguments it gets.
struct Tool {
    std::string program;
    std::vector<std::string> arguments;
};

// Starts the first of `tools` that is installed; false when none is.
bool startFirst(const std::vector<Tool>& tools, const std::string& searchPath) {
    for (const Tool& tool : tools) {
        if (auto path = findProgram(tool.program, searchPath)) return startDetached(*path, tool.arguments);
    }
    return false;
}

// The desktop's graphical system monitors, then the system's terminal and the common terminals
// running `top` (each with its own option for the command to run), when `top` is installed.
std::vector<Tool> systemMonitors(const std::string& searchPath) {
    std::vector<Tool> tools;
    for (const char* monitor :
         {"gnome-system-monitor", "plasma-systemmonitor", "ksysguard", "xfce4-taskmanager", "mate-system-monitor"})
        tools.push_back({monitor, {}});
    const auto top = findProgram("top", searchPath);
    if (!top) return tools;
    const std::pair<const char*, const char*> terminals[] = {
        {"x-terminal-emulator", "-e"}, {"gnome-terminal", "--"}, {"konsole", "-e"}, {"xfce4-terminal", "-x"},
        {"mate-terminal", "-x"},       {"lxterminal", "-e"},     {"xterm", "-e"}};
    for (const auto& [terminal, option] : terminals) tools.push_back({terminal, {option, *top}});
    return tools;
}

// Runs `systemctl --user start UNIT` and answers whether it reported success in time.
bool startUserService(const std::string& unit, const std::string& searchPath) {
    auto systemctl = findProgram("systemctl", searchPath);
    if (!systemctl) return false;
    auto child = ChildProcess::launch(*systemctl, {"--user", "start", unit}, environmentWith("PATH", searchPath));
    if (!child) return false;
    const std::uint64_t deadline = monotonicNanos() + static_cast<std::uint64_t>(kServiceStartLimit * 1e9);
    child->readOutputToEnd(kServiceStartLimit);
    // The end of its output comes just before its exit.
    while (child->isRunning()) {
        if (monotonicNanos() >= deadline) return false;  // still waiting: ended with the child object
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return child->waitForExit() == 0;
}

}  // namespace

bool open(OpenTarget target) { return open(target, Shell::searchPath); }

bool open(OpenTarget target, const std::string& searchPath) {
    switch (target) {
        case OpenTarget::storageSettings:
            return startFirst({{"baobab", {}}, {"filelight", {}}, {"qdirstat", {}}}, searchPath);
        case OpenTarget::activityMonitor: return startFirst(systemMonitors(searchPath), searchPath);
        case OpenTarget::dockerDesktop: return startUserService("docker-desktop", searchPath);
    }
    return false;
}

bool openApplication(const std::string& entryPath) {
    if (entryPath.size() < 8 || entryPath.compare(entryPath.size() - 8, 8, ".desktop") != 0) return false;
    auto text = readWholeFile(entryPath);
    if (!text) return false;
    std::vector<std::string> words = Linux::execWords(Linux::parseDesktopEntry(*text, {}).exec, entryPath);
    if (words.empty() || words.front().empty()) return false;
    std::string program = words.front();
    if (program.front() == '/') {
        if (!isExecutableFile(program)) return false;
    } else if (auto found = findProgram(program, Shell::searchPath)) {
        program = *found;
    } else {
        return false;
    }
    words.erase(words.begin());
    return startDetached(program, words);
}

}  // namespace Corvane::Platform
