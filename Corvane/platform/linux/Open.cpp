// Opening the desktop's tools and desktop entries. Programs are found on the fixed search path the
// command runner uses and started detached; Docker Desktop is its systemd user service.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Corvane/Shell.h"
#include "Corvane/platform/Platform.h"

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

// Starts the first of `programs` that is installed; false when none is.
bool startFirst(const std::vector<std::string>& programs, const std::string& searchPath) {
    for (const std::string& name : programs) {
        if (auto path = findProgram(name, searchPath)) return startDetached(*path, {});
    }
    return false;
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

// The value of `key` in the [Desktop Entry] group, with the string escapes resolved.
std::optional<std::string> entryValue(const std::string& text, const std::string& key) {
    bool inGroup = false;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup) continue;
        std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string name = line.substr(0, equals);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        if (name != key) continue;
        std::size_t start = line.find_first_not_of(" \t", equals + 1);
        std::string raw = start == std::string::npos ? "" : line.substr(start);
        std::string value;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\' || i + 1 == raw.size()) {
                value.push_back(raw[i]);
                continue;
            }
            char next = raw[++i];
            switch (next) {
                case 's': value.push_back(' '); break;
                case 'n': value.push_back('\n'); break;
                case 't': value.push_back('\t'); break;
                case 'r': value.push_back('\r'); break;
                case '\\': value.push_back('\\'); break;
                default: value.push_back('\\'); value.push_back(next); break;
            }
        }
        return value;
    }
    return std::nullopt;
}

// The arguments of an Exec= command: words split at unquoted blanks, double quotes grouping
// (a backslash inside them keeps the next ", `, $ or \), field codes removed ("%%" is a per cent
// sign, "%k" the entry's own path; a word that was only a field code is dropped).
std::vector<std::string> commandWords(const std::string& command, const std::string& entryPath) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false, onlyCodes = true;
    auto finish = [&] {
        if (inWord && !(word.empty() && onlyCodes)) words.push_back(word);
        word.clear();
        inWord = false;
        onlyCodes = true;
    };
    for (std::size_t i = 0; i < command.size(); ++i) {
        char c = command[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < command.size() &&
                       std::string_view("\"`$\\").find(command[i + 1]) != std::string_view::npos) {
                word.push_back(command[++i]);
            } else {
                word.push_back(c);
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            finish();
            continue;
        }
        inWord = true;
        if (c == '"') {
            quoted = true;
            onlyCodes = false;
        } else if (c == '%' && i + 1 < command.size()) {
            char code = command[++i];
            if (code == '%') {
                word.push_back('%');
                onlyCodes = false;
            } else if (code == 'k') {
                word += entryPath;
                onlyCodes = false;
            }
            // %f %F %u %U (nothing is opened with the app), %i %c and the deprecated codes: nothing.
        } else {
            word.push_back(c);
            onlyCodes = false;
        }
    }
    finish();
    return words;
}

}  // namespace

bool open(OpenTarget target) { return open(target, Shell::searchPath); }

bool open(OpenTarget target, const std::string& searchPath) {
    switch (target) {
        case OpenTarget::storageSettings:
            return startFirst({"baobab", "filelight", "qdirstat"}, searchPath);
        case OpenTarget::activityMonitor:
            return startFirst({"gnome-system-monitor", "plasma-systemmonitor", "ksysguard", "xfce4-taskmanager",
                               "mate-system-monitor"},
                              searchPath);
        case OpenTarget::dockerDesktop:
            return startUserService("docker-desktop", searchPath);
    }
    return false;
}

bool openApplication(const std::string& entryPath) {
    if (entryPath.size() < 8 || entryPath.compare(entryPath.size() - 8, 8, ".desktop") != 0) return false;
    auto text = readWholeFile(entryPath);
    if (!text) return false;
    auto command = entryValue(*text, "Exec");
    if (!command) return false;
    std::vector<std::string> words = commandWords(*command, entryPath);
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
