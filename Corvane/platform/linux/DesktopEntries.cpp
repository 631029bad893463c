// The index of installed desktop applications: desktop entries of the XDG applications folders,
// each with the program it starts and the folder that program is installed in.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <unordered_set>

#include "Corvane/Text.h"
#include "Corvane/platform/Platform.h"
#include "Corvane/platform/linux/DesktopEntry.h"
#include "Corvane/platform/linux/Fields.h"
#include "Corvane/platform/linux/Read.h"

namespace Corvane::Platform {

namespace Linux {

namespace {

// Where a program named without a folder is looked for.
constexpr std::string_view kProgramSearchPath[] = {"/usr/local/bin",   "/usr/bin",   "/bin",
                                                   "/usr/local/sbin",  "/usr/sbin",  "/sbin",
                                                   "/usr/local/games", "/usr/games", "/snap/bin"};

// A path ending in a slash gives an empty name; one without a slash is returned whole.
std::string_view baseName(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Gives "/" for "/x" and for "/" itself, so a loop that climbs with this must stop at "/" on its
// own. A path without a slash has no parent and gives an empty view.
std::string_view parentFolder(std::string_view path) {
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

// The escapes of string values: \s, \n, \t, \r and \\. Any other backslash stays as written.
std::string unescapeValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash as the very last character has nothing to pair with and is copied as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[i + 1]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default:
                out += value[i];
                out += value[i + 1];
                break;
        }
        // Steps over the second character of the pair, so that it can't start another escape: the
        // three characters \\n become a backslash and an n, not a line break.
        ++i;
    }
    return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// At most this many names are looked at in all applications folders together: a real desktop has
// a few thousand, and a tree someone made endless stops here.
constexpr std::size_t kMaxFolderEntries = 50'000;

// An inode number is unique just within one file system, so the device is needed beside it to tell
// folders apart.
struct FolderIdentity {
    std::uint64_t device, inode;
    bool operator==(const FolderIdentity&) const = default;
};
struct FolderIdentityHash {
    std::size_t operator()(const FolderIdentity& f) const {
        return std::hash<std::uint64_t>{}(f.device * 1'000'003u ^ f.inode);
    }
};

// stat() follows links, so a link to a regular file counts. With `executable`, one execute bit of
// owner, group or others is enough; whether this user may run the file is not asked.
bool isRegularFile(const std::string& path, bool executable) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (!executable || (st.st_mode & 0111));
}

}  // namespace

// Reads line by line and keeps going past whatever it can't use, so a malformed entry gives a
// partly filled result, not an error. For a repeated Name or Icon of equal rank the first one
// stays; for a repeated Type, Exec, NoDisplay or Hidden the last one does.
DesktopEntry parseDesktopEntry(std::string_view text, const std::vector<std::string>& languages) {
    DesktopEntry entry;
    bool inEntry = false;
    // Rank of the localised Name= and Icon= found so far: the index of its language, or the
    // number of languages for the plain key, or more for none yet.
    const std::size_t none = languages.size() + 1;
    // Lower is better. With languages de_DE and de, a plain Name= has rank 2, Name[de]= rank 1 and
    // replaces it wherever it stands, and Name[fr]= rank 3, which is `none` and never taken.
    std::size_t nameRank = none, iconRank = none;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (inEntry) break;  // the entry's own group is over
            // Groups before the wanted one leave this false, so their keys are skipped until its
            // header comes.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = trimmed(line.substr(0, equals));
        std::string_view value = line.substr(equals + 1);
        while (!value.empty() && isBlank(value.front())) value.remove_prefix(1);

        std::string_view locale;
        // Splits "Name[de]" into the key "Name" and the locale "de": the bracket is at 4 and the
        // length is 8, so 2 characters are taken from position 5.
        if (auto open = key.find('['); open != std::string_view::npos && key.back() == ']') {
            locale = key.substr(open + 1, key.size() - open - 2);
            key = key.substr(0, open);
        }
        auto rank = [&]() -> std::size_t {
            if (locale.empty()) return languages.size();
            for (std::size_t i = 0; i < languages.size(); ++i)
                if (languages[i] == locale) return i;
            return none;
        };
        if (key == "Name" || key == "Icon") {
            std::size_t r = rank();
            std::size_t& best = key == "Name" ? nameRank : iconRank;
            // Strictly less, so that an equal rank does not replace the value already found and
            // `none` is never accepted.
            if (r < best) {
                best = r;
                // A name is shown and written into answers: no control character may break its line.
                const std::string text = unescapeValue(value);
                (key == "Name" ? entry.name : entry.icon) =
                    key == "Name" ? Text::withoutControls(text) : Text::validUTF8(text);
            }
            continue;
        }
        // The remaining keys have no localised form here: something like Exec[de]= must not
        // overwrite the plain value. Exec is stored raw, because execWords() undoes its escapes
        // itself and a second pass would eat backslashes that belong to the quoting.
        if (!locale.empty()) continue;
        if (key == "Type")
            entry.type = unescapeValue(value);
        else if (key == "Exec")
            entry.exec = std::string(value);
        else if (key == "NoDisplay")
            entry.noDisplay = value == "true";
        else if (key == "Hidden")
            entry.hidden = value == "true";
    }
    return entry;
}

// Two layers are undone in order: first the string escapes of the whole value, then quoting and
// field codes character by character. Four backslashes inside quotes in the file are two after the
// first step and one in the finished word.
std::vector<std::string> execWords(std::string_view exec, std::string_view entryPath) {
    const std::string command = unescapeValue(exec);
    std::vector<std::string> words;
    std::string word;
    // `inWord` is kept apart from `word` being empty, so that an argument written as "" still
    // counts as a word. `hadFieldCode` marks words that lost a code, which are dropped if nothing
    // else is left in them.
    bool inWord = false, quoted = false, hadFieldCode = false;
    auto finish = [&] {
        if (inWord && !(word.empty() && hadFieldCode)) words.push_back(word);
        word.clear();
        inWord = quoted = hadFieldCode = false;
    };
    for (std::size_t i = 0; i < command.size(); ++i) {
        char c = command[i];
        if (quoted) {
            // Inside quotes a backslash makes the next character literal, including a quote that
            // would otherwise close the string.
            if (c == '\\' && i + 1 < command.size()) {
                word += command[++i];
            } else if (c == '"') {
                // A closing quote ends the quoting, not the word: a"b c"d is the single word ab
                // cd.
                quoted = false;
            } else {
                word += c;
            }
            continue;
        }
        // Line breaks separate words too, since the first step may have turned \n into a real one.
        if (isBlank(c) || c == '\n') {
            finish();
        } else if (c == '"') {
            // Being in a word starts at the quote itself, before any character is added, which is
            // what keeps an empty quoted argument.
            inWord = quoted = true;
        } else if (c == '%' && i + 1 < command.size()) {
            // "--file=%f" becomes "--file=", while a lone "%U" leaves an empty word that finish()
            // drops. A % at the very end of the command has no code after it and is kept as text.
            inWord = true;
            const char code = command[++i];
            if (code == '%')
                word += '%';
            else if (code == 'k' && !entryPath.empty())
                word += entryPath;
            else
                hadFieldCode = true;
        } else {
            inWord = true;
            word += c;
        }
    }
    // The last word has no blank after it. A quote left open also ends here, with the text
    // gathered so far.
    finish();
    return words;
}

// For "env -u LANG A=1 prog --x" the index goes from 1 to 3 past the option and its value, then to
// 4 past the assignment, and "prog --x" remains. Empty when the command is empty or nothing
// follows the prefix.
std::vector<std::string> commandWords(std::string_view exec) {
    std::vector<std::string> words = execWords(exec);
    if (words.empty() || baseName(words.front()) != "env") return words;
    std::size_t i = 1;
    // A single "-" is not taken as an option, hence the length test.
    while (i < words.size() && words[i].size() > 1 && words[i].front() == '-') {
        const std::string& option = words[i];
        bool takesValue = option == "-u" || option == "--unset" || option == "-C" || option == "--chdir";
        // An option written as the last word but expecting a value pushes the index beyond the
        // end, which is why the erase below clamps it.
        i += takesValue ? 2 : 1;
    }
    while (i < words.size() && words[i].find('=') != std::string::npos && words[i].front() != '/') ++i;
    words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(std::min(i, words.size())));
    return words;
}

// Expects a bare name without folders. Digits and dots are cut from the end before the lookup, so
// "python3.11" is found as "python"; a name made only of them becomes empty and is no launcher.
bool isLauncher(std::string_view programName) {
    while (!programName.empty() &&
           (std::isdigit(static_cast<unsigned char>(programName.back())) || programName.back() == '.'))
        programName.remove_suffix(1);
    // Never destroyed: a worker may still be reading desktop entries while exit() runs.
    static const auto& launchers = *new const std::unordered_set<std::string_view>{
        "sh",   "bash",     "dash",       "zsh",    "ksh",    "fish", "csh",      "tcsh",      "env",     "python",
        "perl", "ruby",     "node",       "nodejs", "java",   "mono", "gjs",      "electron",  "wine",    "flatpak",
        "snap", "xdg-open", "gtk-launch", "gio",    "pkexec", "sudo", "exo-open", "kioclient", "kde-open"};
    return launchers.count(programName) != 0;
}

// Walks the path one component at a time, with the links already replaced in `resolved`. The
// result is a path as seen from inside `root`, without the root in front, so callers join it again
// before touching the disk.
std::optional<std::string> resolvedPath(const std::string& root, const std::string& path) {
    std::deque<std::string> pending;
    // Puts the parts of a path in front of those still waiting, so a link's target is walked
    // before the rest of the path that led through it. Empty parts are skipped, which collapses
    // doubled and trailing slashes.
    auto push = [&pending](std::string_view p) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        while (start <= p.size()) {
            auto slash = p.find('/', start);
            if (slash == std::string_view::npos) slash = p.size();
            if (slash > start) parts.emplace_back(p.substr(start, slash - start));
            start = slash + 1;
        }
        pending.insert(pending.begin(), parts.begin(), parts.end());
    };
    // Relative paths are refused, as there is no current folder here to resolve them against.
    if (path.empty() || path.front() != '/') return std::nullopt;
    push(path);
    std::string resolved;  // "" stands for "/"
    int links = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            // Cutting the text is right for ".." because `resolved` holds no links any more. At
            // the top there is no slash to find and it stays empty, so ".." can't climb out of the
            // root.
            auto slash = resolved.rfind('/');
            resolved.resize(slash == std::string::npos ? 0 : slash);
            continue;
        }
        std::string candidate = resolved + "/" + part;
        const std::string onDisk = joinRoot(root, candidate);
        struct stat st {};
        // lstat(), not stat(): a link has to be seen as a link here, or the system would follow it
        // by itself and an absolute target would leave `root`.
        if (::lstat(onDisk.c_str(), &st) != 0) return std::nullopt;
        if (!S_ISLNK(st.st_mode)) {
            resolved = std::move(candidate);
            continue;
        }
        // Bounds the links followed in the whole walk, so a link pointing to itself ends with no
        // result instead of looping.
        if (++links > 40) return std::nullopt;
        char target[4096];
        ssize_t n = ::readlink(onDisk.c_str(), target, sizeof target);
        // readlink() cuts a long target silently, so a completely filled buffer may hold only part
        // of it and counts as failure.
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return std::nullopt;
        std::string_view link(target, static_cast<std::size_t>(n));
        // An absolute target starts over at the root. A relative one goes on from the folder that
        // holds the link, since `resolved` was not extended by the link's own name: /usr/bin/x
        // pointing to ../lib/x/x gives /usr/lib/x/x.
        if (link.front() == '/') resolved.clear();
        push(link);
    }
    return resolved.empty() ? std::string("/") : resolved;
}

// Decides whether build() may claim a folder for one app. If a folder like /usr/bin were claimed,
// owner() would assign every otherwise unknown program in it to that app.
bool isSharedFolder(std::string_view folder, std::string_view home) {
    // Never destroyed: a worker may still be reading desktop entries while exit() runs.
    static const auto& shared = *new const std::unordered_set<std::string_view>{"/",
                                                                                "/bin",
                                                                                "/sbin",
                                                                                "/lib",
                                                                                "/lib64",
                                                                                "/usr",
                                                                                "/usr/bin",
                                                                                "/usr/sbin",
                                                                                "/usr/games",
                                                                                "/usr/lib",
                                                                                "/usr/lib32",
                                                                                "/usr/lib64",
                                                                                "/usr/libx32",
                                                                                "/usr/libexec",
                                                                                "/usr/share",
                                                                                "/usr/local",
                                                                                "/usr/local/bin",
                                                                                "/usr/local/sbin",
                                                                                "/usr/local/games",
                                                                                "/usr/local/lib",
                                                                                "/usr/local/libexec",
                                                                                "/usr/local/share",
                                                                                "/snap/bin",
                                                                                "/opt",
                                                                                "/home",
                                                                                "/tmp",
                                                                                "/var/lib/flatpak/exports/bin"};
    if (shared.count(folder)) return true;
    // Multiarch library folders such as /usr/lib/x86_64-linux-gnu.
    if (folder.starts_with("/usr/lib/") && folder.find('/', 9) == std::string_view::npos &&
        folder.find("-linux-") != std::string_view::npos)
        return true;
    while (home.size() > 1 && home.back() == '/') home.remove_suffix(1);
    // Without a usable home there is nothing further to compare; a home of "/" would be a prefix
    // of every absolute path.
    if (home.empty() || home == "/" || !folder.starts_with(home)) return false;
    // The prefix test alone doesn't stop at a folder boundary, but the exact comparisons do: with
    // home /home/ann, the folder /home/anna/bin leaves "a/bin", which matches none of them.
    std::string_view below = folder.substr(home.size());
    return below.empty() || below == "/bin" || below == "/.local" || below == "/.local/bin" ||
           below == "/Applications" || below == "/.local/share/flatpak/exports/bin";
}

}  // namespace Linux

using namespace Linux;

// The order matters to build(), where the first folder holding an id wins, so the person's own
// folder comes before the system ones. The folders need not exist.
std::vector<std::string> Linux::dataFolders(std::string_view below) {
    std::vector<std::string> folders;
    auto add = [&folders, below](std::string_view base) {
        while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
        // Also drops the empty pieces that doubled or trailing colons leave.
        if (base.empty() || base.front() != '/') return;
        // The root folder is turned into an empty string first, so that the result starts with one
        // slash, not two.
        folders.push_back(std::string(base == "/" ? "" : base) + "/" + std::string(below));
    };
    add(applicationSupportDirectory());
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string_view list = dirs && *dirs ? dirs : "/usr/local/share/:/usr/share/";
    while (true) {
        auto colon = list.find(':');
        add(list.substr(0, colon));
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return folders;
}

std::vector<std::string> applicationFolders() { return dataFolders("applications"); }

// Most specific first, as parseDesktopEntry() ranks by position: de_DE.UTF-8@euro gives
// de_DE@euro, de_DE, de@euro, de. An empty list means that just the plain keys are used.
std::vector<std::string> personLanguages() {
    const char* value = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        value = std::getenv(name);
        // A variable set to the empty string counts as unset and the next one is tried.
        if (value && *value) break;
    }
    if (!value || !*value) return {};
    std::string_view locale = value;
    std::string_view modifier;
    if (auto at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at);
        locale = locale.substr(0, at);
    }
    // The modifier has to be cut off before this, since it stands after the encoding and would be
    // lost with it. C.UTF-8 becomes C here and so gives no languages.
    locale = locale.substr(0, locale.find('.'));
    if (locale.empty() || locale == "C" || locale == "POSIX") return {};
    std::string_view language = locale.substr(0, locale.find('_'));
    std::vector<std::string> out;
    auto add = [&out](std::string s) {
        // A locale without a territory, such as "de", is its own language and would otherwise be
        // listed twice.
        if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(std::move(s));
    };
    if (!modifier.empty()) add(std::string(locale) + std::string(modifier));
    add(std::string(locale));
    if (!modifier.empty()) add(std::string(language) + std::string(modifier));
    add(std::string(language));
    return out;
}

std::uint32_t userID() { return static_cast<std::uint32_t>(::getuid()); }

// The index is complete once the constructor returns; later changes on disk show after refresh().
DesktopApps::DesktopApps(std::vector<std::string> folders, std::string root, std::vector<std::string> languages)
    : folders_(std::move(folders)), root_(std::move(root)), languages_(std::move(languages)) {
    if (root_.empty()) root_ = "/";
    build();
}

// Taken with stat(), so a link is judged by what it points to. A missing path has no stamp, which
// is a state of its own that refresh() can compare.
std::optional<DesktopApps::Stamp> DesktopApps::stamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return Stamp{static_cast<std::uint32_t>(st.st_mode & S_IFMT), static_cast<std::uint64_t>(st.st_ino),
                 static_cast<std::int64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// Costs one stat() per watched path when nothing changed. A path that was missing and still is
// compares equal; one that has appeared or vanished does not.
bool DesktopApps::refresh() {
    for (const auto& [path, seen] : watched_)
        if (stamp(joinRoot(root_, path)) != seen) {
            // build() clears and refills the list this loop runs over, so the loop must be left
            // right after it.
            build();
            return true;
        }
    return false;
}

// Rebuilds everything from nothing. Pointers handed out by owner() point into `apps_` and are
// invalid afterwards, so a caller must not let a refresh run while it still uses them.
void DesktopApps::build() {
    apps_.clear();
    byProgram_.clear();
    byFolder_.clear();
    watched_.clear();
    // Runs parallel to `apps_`: true where the command is a program without arguments. Field codes
    // are already gone, so "prog %U" counts as plain.
    std::vector<bool> plain;
    std::unordered_set<std::string> ids;
    const std::string home = homeDirectory();

    // The first entry to claim a key keeps it, except that a plain command takes it from one with
    // arguments. If "prog --new-window" comes first and "prog" later, the program belongs to the
    // second; a third, equally plain one changes nothing.
    auto claim = [&](Index& index, const std::string& key, std::size_t app) {
        auto [found, inserted] = index.try_emplace(key, app);
        if (!inserted && plain[app] && !plain[found->second]) found->second = app;
    };
    auto locate = [&](const std::string& word) -> std::string {
        // A relative path with a slash in it can't be placed in any folder and gives nothing.
        if (word.find('/') != std::string::npos) return word.front() == '/' ? word : std::string();
        for (std::string_view folder : kProgramSearchPath) {
            std::string candidate = std::string(folder) + "/" + word;
            if (isRegularFile(joinRoot(root_, candidate), true)) return candidate;
        }
        return {};
    };
    auto addEntry = [&](const std::string& path, std::string id) {
        // The id is taken before the entry is read, so a hidden or unreadable entry in an earlier
        // folder also masks the same id in later ones.
        if (!ids.insert(id).second) return;  // an earlier folder has this id
        auto text = readFile(joinRoot(root_, path), 256 * 1024);
        if (!text) return;
        DesktopEntry entry = parseDesktopEntry(*text, languages_);
        if (entry.type != "Application" || entry.noDisplay || entry.hidden) return;
        DesktopApp app;
        app.entryPath = path;
        // Must come before the id is moved away below.
        app.name = entry.name.empty() ? id : entry.name;
        app.id = std::move(id);
        const auto words = commandWords(entry.exec);
        // Stays true when the command is empty or its program can't be found. Such an app is still
        // listed in `apps_`, but owner() will not find it.
        bool launcher = true;
        if (!words.empty()) {
            std::string located = locate(words.front());
            auto program = located.empty() ? std::nullopt : resolvedPath(root_, located);
            if (program && isRegularFile(joinRoot(root_, *program), false)) {
                app.program = *program;
                std::string_view folder = parentFolder(app.program);
                if (!isSharedFolder(folder, home)) app.installFolder = folder;
                // Both names are tested, since a link may hide either side: a command with a name
                // of its own may resolve to an interpreter, and a launcher's name may lead to a
                // differently named file.
                launcher = isLauncher(baseName(words.front())) || isLauncher(baseName(app.program));
            }
        }
        // The indexes store positions, not pointers, because `apps_` keeps growing while they are
        // filled.
        const std::size_t index = apps_.size();
        plain.push_back(words.size() == 1);
        apps_.push_back(std::move(app));
        if (launcher) return;
        claim(byProgram_, apps_[index].program, index);
        if (!apps_[index].installFolder.empty()) claim(byFolder_, apps_[index].installFolder, index);
    };
    // Entries of a folder and its subfolders; a subfolder's name becomes part of the id ("kde4-x").
    // Links to folders are followed, but every folder is read once (told by device and inode), so
    // that links looping back to a folder above add nothing.
    std::unordered_set<FolderIdentity, FolderIdentityHash> visited;
    // One budget for the whole build, not one per folder, so folders early in the list can use it
    // up for later ones.
    std::size_t entriesLeft = kMaxFolderEntries;
    auto walk = [&](auto& self, const std::string& folder, const std::string& idPrefix, int depth) -> void {
        const std::string onDisk = joinRoot(root_, folder);
        struct stat here {};
        // This also covers the same folder being listed twice: the first visit decides the ids,
        // and the second returns before it is watched again.
        if (::stat(onDisk.c_str(), &here) == 0 && S_ISDIR(here.st_mode) &&
            !visited.insert({static_cast<std::uint64_t>(here.st_dev), static_cast<std::uint64_t>(here.st_ino)}).second)
            return;
        // Recorded even when the folder is missing, so that creating it later makes refresh()
        // rebuild. The stamp is taken before the listing, so a change made in between still shows
        // as a difference next time.
        watched_.emplace_back(folder, stamp(onDisk));
        if (!watched_.back().second || watched_.back().second->kind != S_IFDIR) return;
        for (const auto& name : listDirectory(onDisk)) {
            if (entriesLeft == 0) return;
            --entriesLeft;
            const std::string path = folder + "/" + name;
            struct stat st {};
            // Follows links; one that leads nowhere is passed over, though it has already used up
            // a part of the budget.
            if (::stat(joinRoot(root_, path).c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                // The given folders have depth 0, so the deepest ones read have depth 8.
                if (depth < 8) self(self, path, idPrefix + name + "-", depth + 1);
            } else if (S_ISREG(st.st_mode) && name.size() > 8 && name.ends_with(".desktop")) {
                // An entry edited in place leaves its folder's time as it was.
                watched_.emplace_back(path, stamp(joinRoot(root_, path)));
                // kde4/konsole.desktop gets the id "kde4-konsole". The stamp above is taken before
                // the entry is read, so an edit during the read is noticed by the next refresh().
                // Entries that addEntry() rejects are watched as well, since an edit may make them
                // count.
                addEntry(path, idPrefix + name.substr(0, name.size() - 8));
            }
        }
    };
    // The lambda gets itself as an argument because it can't name itself to recurse.
    for (const auto& folder : folders_) walk(walk, folder, "", 0);
}

// Compares text only, with keys that have their links resolved, so a path that goes through a link
// may find nothing. The result stays valid until the next build().
const DesktopApp* DesktopApps::owner(std::string_view path) const {
    if (path.empty() || path.front() != '/') return nullptr;
    // The exact program goes first: an app whose program lies in another app's folder must still
    // be told apart from it.
    if (auto found = byProgram_.find(path); found != byProgram_.end()) return &apps_[found->second];
    if (byFolder_.empty()) return nullptr;
    // Climbs to the nearest claimed folder: /opt/foo/lib/helper tries /opt/foo/lib, then /opt/foo,
    // then /opt. The length test ends the climb at "/", whose parent is itself.
    for (std::string_view folder = parentFolder(path); folder.size() > 1; folder = parentFolder(folder))
        if (auto found = byFolder_.find(folder); found != byFolder_.end()) return &apps_[found->second];
    return nullptr;
}

}  // namespace Corvane::Platform
