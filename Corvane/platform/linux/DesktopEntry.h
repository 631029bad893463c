#pragma once
// Desktop entry files (the freedesktop.org format of .desktop files): the keys the application
// index needs, the command line of Exec=, and paths resolved below a root directory; and the data
// folders such files lie in.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvane::Platform::Linux {

struct DesktopEntry {
    std::string type;
    std::string name;  // in the first of the languages the entry has, else the plain Name=
    std::string exec;
    std::string icon;
    bool noDisplay = false;
    bool hidden = false;
};

// The folder `below` in each data folder, in order: $XDG_DATA_HOME (or its default below the
// home folder), then each entry of $XDG_DATA_DIRS ("/usr/local/share/:/usr/share/" when it is
// unset or empty). Entries that are not absolute paths are left out, trailing slashes dropped.
std::vector<std::string> dataFolders(std::string_view below);

// The keys of the [Desktop Entry] group; other groups (desktop actions) are ignored.
DesktopEntry parseDesktopEntry(std::string_view text, const std::vector<std::string>& languages);

// The arguments of an Exec= value: escapes and double quotes undone, field codes ("%U", "%f"...)
// removed, "%%" as "%", "%k" as `entryPath` when one is given. A word that was only field codes is
// dropped.
std::vector<std::string> execWords(std::string_view exec, std::string_view entryPath = {});

// The words of the command without an `env` prefix (its options and NAME=value assignments).
std::vector<std::string> commandWords(std::string_view exec);

// Programs that run another program named in their arguments (shells, interpreters, sandbox and
// URL launchers, with or without a version suffix): such a program does not tell which app runs.
bool isLauncher(std::string_view programName);

// `path` (a system path) with every symbolic link resolved, each link read below `root`; nothing
// when a component is missing or the links loop.
std::optional<std::string> resolvedPath(const std::string& root, const std::string& path);

// Folders that hold the programs of many packages, where only an app's program itself is the app's:
// the program folders, the library and share folders above the packages' own folders, the home
// folder and its program folders.
bool isSharedFolder(std::string_view folder, std::string_view home);

}  // namespace Corvane::Platform::Linux
