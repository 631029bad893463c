/*
 * Makes the app start at login through a desktop entry in the user's autostart folder, which it
 * writes, deletes and reads back. That file is the only record of whether the start is on; the
 * settings hold just a mark that the first-run set-up was attempted.
 */
#include "Quendle/app/LoginItem.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "Corvane/platform/Platform.h"
#include "Quendle/app/UserDefaults.h"

namespace Quendle::LoginItem {

namespace Platform = Corvane::Platform;

namespace {

constexpr const char* kSetUpKey = "loginItemSetUp";

std::string configHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // An empty or relative value is ignored, as the XDG base directory rules ask, and ~/.config is
    // used.
    if (xdg && xdg[0] == '/') return xdg;
    return Platform::homeDirectory() + "/.config";
}

// The program as one word of an Exec line: quoted when it holds a character the Exec syntax
// reserves, with the characters that stay special inside quotes escaped by a backslash; then
// every backslash doubled, as the entry's string syntax requires.
std::string execWord(const std::string& path) {
    const bool plain = std::all_of(path.begin(), path.end(), [](char c) {
        return std::string_view(" \t\n\"'\\><~|&;$*?#()`%=").find(c) == std::string_view::npos;
    });
    std::string word;
    if (plain) {
        word = path;
    } else {
        word = "\"";
        for (char c : path) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') word.push_back('\\');
            word.push_back(c);
        }
        word.push_back('"');
    }
    std::string out;
    // A second pass over the quoted word: /opt/My $App/q is first "/opt/My \$App/q" and here
    // becomes "/opt/My \\$App/q". A backslash in the path itself ends up as four.
    for (char c : word) {
        if (c == '\\') out.push_back('\\');
        if (c == '%') out.push_back('%');  // a literal percent sign (only reached inside quotes)
        out.push_back(c);
    }
    return out;
}

bool registerApp() {
    auto self = Platform::executablePath();
    if (!self) return false;
    const std::string path = autostartPath();
    const std::string folder = path.substr(0, path.rfind('/'));
    // The folder comes first, since a new account may have no autostart folder yet; a failure
    // there skips the write.
    return Platform::createFolders(folder, 0700) && Platform::writeFileAtomically(path, autostartEntry(*self), 0644);
}

}  // namespace

std::string autostartPath() { return configHome() + "/autostart/quendle.desktop"; }

std::string autostartEntry(const std::string& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quendle\n"
           "Comment=Tells you why your computer is slow and what to do\n"
           "Exec=" +
           execWord(executable) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

void setUpOnFirstRun(const std::vector<std::string>& arguments) {
    // Returns before the mark is set, so the first run without the flag still registers the app.
    if (std::find(arguments.begin(), arguments.end(), "--demo") != arguments.end()) return;
    QSettings settings = UserDefaults::open();
    if (settings.value(kSetUpKey, false).toBool()) return;
    // Recorded before the attempt, so that a failed registration is not tried again.
    settings.setValue(kSetUpKey, true);
    settings.sync();
    registerApp();
}

void setUpOnFirstRun() { setUpOnFirstRun(Platform::processArguments()); }

// Turning it on replaces the whole entry, which also clears a line such as Hidden=true that made
// isEnabled() false.
void set(bool on) {
    if (on)
        registerApp();
    else
        Platform::removeFile(autostartPath());
}

// The entry counts as on unless it is missing or one of two keys switches it off, so a file with
// neither key is on.
bool isEnabled() {
    auto text = Platform::readWholeFile(autostartPath());
    if (!text) return false;
    std::istringstream lines(*text);
    std::string line;
    bool inEntry = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            // Keys of other groups in the file are skipped; only the main group decides.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        // Spaces around the equals sign don't count: "Hidden = true" gives "Hidden" and "true". A
        // blank string comes out empty, because npos + 1 wraps to 0.
        auto trim = [](std::string s) {
            s.erase(0, s.find_first_not_of(" \t"));
            s.erase(s.find_last_not_of(" \t") + 1);
            return s;
        };
        const std::string key = trim(line.substr(0, equals)), value = trim(line.substr(equals + 1));
        if (key == "Hidden" && value == "true") return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
    }
    return true;
}

}  // namespace Quendle::LoginItem
