// Icon themes as the freedesktop icon theme specification lays them out: a theme is a folder of
// the same name below any of the icon folders, described by the index.theme of the first of them
// that has one; its Directories hold icons made for a size (Fixed), for sizes near one
// (Threshold), or for a range of sizes (Scalable).

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "Corvane/platform/Platform.h"
#include "Corvane/platform/linux/DesktopEntry.h"
#include "Corvane/platform/linux/Fields.h"
#include "Corvane/platform/linux/Read.h"

namespace Corvane::Platform {

namespace {

using namespace Linux;

constexpr std::size_t kIndexLimit = 1 << 20;
constexpr int kInheritanceDepth = 16;
const char* const kExtensions[] = {".png", ".svg", ".xpm"};

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A name that stays inside its folder: not empty, no "/", not "." or "..".
bool isPlainName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != ".." &&
           name.find('\0') == std::string_view::npos;
}

struct Directory {
    enum class Type { fixed, scalable, threshold };
    std::string path;  // below the theme's folder
    Type type = Type::threshold;
    int size = 0, minSize = 0, maxSize = 0;  // a threshold directory's range: its size give or take the threshold

    bool matches(int wanted) const {
        return type == Type::fixed ? wanted == size : minSize <= wanted && wanted <= maxSize;
    }
    int distance(int wanted) const {
        if (type == Type::fixed) return std::abs(size - wanted);
        if (wanted < minSize) return minSize - wanted;
        if (wanted > maxSize) return wanted - maxSize;
        return 0;
    }
};

// A theme as read from its index: the themes it inherits and its directories of icons at scale
// 1, each with the folders that hold it (the same directory below several icon folders).
struct Theme {
    std::vector<std::string> inherits;
    std::vector<std::pair<Directory, std::vector<std::string>>> directories;
};

std::vector<std::string> commaList(std::string_view text) {
    std::vector<std::string> out;
    while (true) {
        const auto comma = text.find(',');
        const std::string_view piece = trimmed(text.substr(0, comma));
        if (!piece.empty()) out.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

// The sections of an index file: section name -> key -> value.
std::map<std::string, std::map<std::string, std::string>> sections(std::string_view text) {
    std::map<std::string, std::map<std::string, std::string>> out;
    std::map<std::string, std::string>* current = nullptr;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            current = &out[std::string(line.substr(1, line.size() - 2))];
            continue;
        }
        const auto equals = line.find('=');
        if (!current || equals == std::string_view::npos) continue;
        (*current)[std::string(trimmed(line.substr(0, equals)))] = std::string(trimmed(line.substr(equals + 1)));
    }
    return out;
}

int number(const std::map<std::string, std::string>& keys, const char* key, int otherwise) {
    const auto it = keys.find(key);
    if (it == keys.end()) return otherwise;
    const auto value = parseSigned(it->second);
    return value && *value >= 0 && *value <= 1 << 16 ? static_cast<int>(*value) : otherwise;
}

std::optional<Theme> readTheme(const std::string& name, const std::vector<std::string>& folders) {
    std::optional<std::string> index;
    for (const auto& folder : folders)
        if ((index = readWholeFile(folder + "/" + name + "/index.theme", kIndexLimit))) break;
    if (!index) return std::nullopt;
    auto all = sections(*index);
    const auto& head = all["Icon Theme"];
    Theme theme;
    if (const auto it = head.find("Inherits"); it != head.end()) theme.inherits = commaList(it->second);
    const auto listed = head.find("Directories");
    if (listed == head.end()) return theme;
    for (const auto& path : commaList(listed->second)) {
        const auto section = all.find(path);
        if (section == all.end() || path.find("..") != std::string::npos) continue;
        const auto& keys = section->second;
        Directory d;
        d.path = path;
        d.size = number(keys, "Size", 0);
        // Icons drawn for screens of more pixels per point are left to their own sizes' folders.
        if (d.size <= 0 || number(keys, "Scale", 1) != 1) continue;
        const auto type = keys.find("Type");
        const std::string kind = type == keys.end() ? "Threshold" : type->second;
        if (kind == "Fixed") {
            d.type = Directory::Type::fixed;
        } else if (kind == "Scalable") {
            d.type = Directory::Type::scalable;
            d.minSize = number(keys, "MinSize", d.size);
            d.maxSize = number(keys, "MaxSize", d.size);
        } else {
            const int threshold = number(keys, "Threshold", 2);
            d.minSize = d.size - threshold;
            d.maxSize = d.size + threshold;
        }
        std::vector<std::string> holders;
        for (const auto& folder : folders)
            if (isFolder(folder + "/" + name + "/" + path)) holders.push_back(folder + "/" + name + "/" + path);
        if (!holders.empty()) theme.directories.emplace_back(std::move(d), std::move(holders));
    }
    return theme;
}

// The themes read so far, each kept while the folders it lies in are unchanged (a folder added
// or removed below them changes their modification time).
struct Cache {
    struct Entry {
        std::vector<std::pair<std::int64_t, std::int64_t>> stamps;
        std::shared_ptr<const Theme> theme;  // null: no such theme
    };
    std::mutex mutex;
    std::map<std::pair<std::string, std::vector<std::string>>, Entry> themes;
};

std::vector<std::pair<std::int64_t, std::int64_t>> stamps(const std::string& name,
                                                          const std::vector<std::string>& folders) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const auto& folder : folders) {
        struct stat st {};
        if (::stat((folder + "/" + name).c_str(), &st) == 0)
            out.emplace_back(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        else
            out.emplace_back(-1, -1);
    }
    return out;
}

std::shared_ptr<const Theme> theme(const std::string& name, const std::vector<std::string>& folders) {
    static Cache cache;
    auto now = stamps(name, folders);
    std::lock_guard lock(cache.mutex);
    auto& entry = cache.themes[{name, folders}];
    if (entry.stamps != now || entry.stamps.empty()) {
        auto read = readTheme(name, folders);
        entry.theme = read ? std::make_shared<const Theme>(std::move(*read)) : nullptr;
        entry.stamps = std::move(now);
    }
    return entry.theme;
}

std::optional<std::string> lookUp(const std::string& icon, int size, const Theme& theme) {
    std::optional<std::string> closest;
    int best = INT_MAX;
    for (const auto& [directory, holders] : theme.directories) {
        for (const auto& holder : holders)
            for (const char* extension : kExtensions) {
                const std::string file = holder + "/" + icon + extension;
                if (!isRegularFile(file)) continue;
                if (directory.matches(size)) return file;
                if (const int d = directory.distance(size); d < best) {
                    best = d;
                    closest = file;
                }
            }
    }
    return closest;
}

void addFolder(std::vector<std::string>& folders, std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    if (folder.empty() || folder.front() != '/') return;
    folders.emplace_back(folder);
}

}  // namespace

IconFolders iconFolders() {
    IconFolders out;
    if (const std::string home = homeDirectory(); !home.empty()) addFolder(out.themes, home + "/.icons");
    for (auto& folder : dataFolders("icons")) out.themes.push_back(std::move(folder));
    out.plain.push_back("/usr/share/pixmaps");
    return out;
}

std::optional<std::string> themeIconFile(const std::string& name, int size, const std::string& themeName,
                                         const IconFolders& folders) {
    if (!isPlainName(name)) return std::nullopt;
    // The theme, what it inherits (depth first, in the order given), and last hicolor.
    std::vector<std::shared_ptr<const Theme>> order;
    std::set<std::string> seen;
    std::vector<std::pair<std::string, int>> pending;
    if (isPlainName(themeName)) pending.emplace_back(themeName, 0);
    pending.insert(pending.begin(), {"hicolor", 0});
    while (!pending.empty()) {
        const auto [next, depth] = pending.back();
        pending.pop_back();
        if (!seen.insert(next).second) continue;
        auto t = theme(next, folders.themes);
        if (!t) continue;
        order.push_back(t);
        if (depth >= kInheritanceDepth) continue;
        for (auto it = t->inherits.rbegin(); it != t->inherits.rend(); ++it)
            if (isPlainName(*it) && *it != "hicolor") pending.emplace_back(*it, depth + 1);
    }
    for (const auto& t : order)
        if (auto file = lookUp(name, size, *t)) return file;
    for (const auto& folder : folders.plain)
        for (const char* extension : kExtensions)
            if (const std::string file = folder + "/" + name + extension; isRegularFile(file)) return file;
    return std::nullopt;
}

}  // namespace Corvane::Platform
