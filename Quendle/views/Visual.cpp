/*
 * Chooses the picture for a group or finding, as an optional file path plus a symbol name that is
 * always filled in, and works out a finding's share of memory. File checks go through the Exists
 * function passed in, so the choice can be made without touching the disk. The Symbols part maps
 * each kind to its name and symbol through a single table.
 */
#include "Quendle/views/Visual.h"

#include <cmath>
#include <map>

#include "Corvane/platform/Platform.h"

namespace Quendle {

namespace Visual {

// Built on first use and kept for the life of the process, so the returned reference stays valid.
const Exists& fileSystem() {
    static const Exists exists = [](const std::string& path) { return Corvane::Platform::fileExists(path); };
    return exists;
}

// Paths are listed in order of preference, since firstExisting takes the first one present. An
// unknown key gets a shared empty list, which keeps the returned reference valid.
const std::vector<std::string>& knownIcons(const std::string& key) {
    static const std::map<std::string, std::vector<std::string>> table = {
        {"sys:photos", {"/System/Applications/Photos.app"}},
        {"sys:spotlight", {"/System/Library/CoreServices/Spotlight.app"}},
        {"sys:timemachine", {"/System/Applications/Time Machine.app"}},
        {"sys:update", {"/System/Library/CoreServices/Software Update.app"}},
        {"sys:icloud",
         {"/System/Library/CoreServices/Finder.app/Contents/Applications/iCloud Drive.app",
          "/System/Library/CoreServices/iCloud.app"}},
        {"sys:xprotect", {"/Library/Apple/System/Library/CoreServices/XProtect.app"}},
        {"simulators",
         {"/Applications/Xcode.app/Contents/Developer/Applications/Simulator.app",
          "/Applications/Xcode-beta.app/Contents/Developer/Applications/Simulator.app"}},
        {"docker", {"/Applications/Docker.app"}},
        {"disk", {"/System/Applications/System Settings.app"}},
        {"agent:claudecode", {"/Applications/Claude.app"}},
        {"agent:codex", {"/Applications/Codex.app", "/Applications/ChatGPT.app"}},
        {"llm:ollama", {"/Applications/Ollama.app"}},
        {"llm:lmstudio", {"/Applications/LM Studio.app"}},
    };
    static const std::vector<std::string> none;
    const auto it = table.find(key);
    return it == table.end() ? none : it->second;
}

std::optional<std::string> firstExisting(const std::vector<std::string>& paths, const Exists& exists) {
    for (const auto& p : paths)
        if (exists(p)) return p;
    return std::nullopt;
}

std::optional<std::string> iconPath(const Corvane::AppGroup& group, const Exists& exists) {
    // The group's own bundle path wins and is returned without asking exists; only the table's
    // paths are checked.
    if (group.bundlePath) return group.bundlePath;
    return firstExisting(knownIcons(group.key), exists);
}

// The key is tried before the kind, so particular system groups get their own symbol: "sys:photos"
// gives "photo", while a system group not listed gives "apple.logo".
std::string symbol(const Corvane::AppGroup& group) {
    static const std::map<std::string, std::string> byKey = {
        {"sys:spotlight", "magnifyingglass"},
        {"sys:photos", "photo"},
        {"sys:icloud", "icloud"},
        {"sys:timemachine", "clock.arrow.circlepath"},
        {"sys:update", "arrow.down.circle"},
        {"sys:windowserver", "macwindow"},
        {"sys:kernel", "thermometer.medium"},
        {"sys:xprotect", "checkmark.shield"},
    };
    if (const auto it = byKey.find(group.key); it != byKey.end()) return it->second;
    using K = Corvane::GroupKind;
    switch (group.kind) {
        case K::simulators: return "iphone";
        case K::docker: return "shippingbox";
        case K::app: return "app";
        case K::system: return "apple.logo";
        case K::process: return "terminal";
        case K::llm: return "cpu";
        case K::automation: return "globe";
        case K::agent: return "terminal";
    }
    return "app";
}

namespace {

// The result points into the snapshot's groups and is valid only as long as they are unchanged.
const Corvane::AppGroup* groupWithKey(const Corvane::Snapshot* snapshot, const std::string& key) {
    if (!snapshot) return nullptr;
    for (const auto& g : snapshot->groups)
        if (g.key == key) return &g;
    return nullptr;
}

}  // namespace

// Order matters: fixed ids come first, then the whole id as a group key, then the id without its
// prefix. The snapshot may be null, in which case the table of known paths and a general symbol
// still give an icon.
Icon icon(const Corvane::Finding& finding, const Corvane::Snapshot* snapshot, const Exists& exists) {
    const std::string& id = finding.id;
    if (id == "simulators" || id == "docker") {
        std::optional<std::string> path;
        if (const auto* g = groupWithKey(snapshot, id)) path = iconPath(*g, exists);
        // Matters when the snapshot has no such group; with a group, iconPath has already tried
        // these paths.
        if (!path) path = firstExisting(knownIcons(id), exists);
        return {path, id == "docker" ? "shippingbox" : "iphone"};
    }
    if (id == "disk") return {firstExisting(knownIcons("disk"), exists), "internaldrive"};
    if (id == "heat") return {std::nullopt, "thermometer.high"};
    if (id == "restart") return {std::nullopt, "arrow.clockwise"};
    if (const auto* g = groupWithKey(snapshot, id)) return {iconPath(*g, exists), symbol(*g)};
    // Memory and processor findings are "app:" or "cpu:" followed by the group key.
    const std::string rest = id.size() > 4 ? id.substr(4) : std::string();
    // For "cpu:sys:photos" the rest is "sys:photos", looked up as a group. Ids of four characters
    // or fewer leave an empty rest, which also keeps substr within range.
    if (const auto* g = groupWithKey(snapshot, rest)) return {iconPath(*g, exists), symbol(*g)};
    // With no group to ask, the prefix picks the symbol: "cpu:docker" still gets Docker's icon if
    // installed, with "cpu" as its symbol.
    return {firstExisting(knownIcons(rest), exists), id.rfind("cpu:", 0) == 0 ? "cpu" : "app"};
}

// Divides the finding's priority by total memory, capped at 1: 4 GB of 16 GB gives 0.25. Disk,
// heat and processor findings have no share.
std::optional<double> memoryShare(const Corvane::Finding& finding, const Corvane::Snapshot* snapshot) {
    if (!snapshot) return std::nullopt;
    const std::string& id = finding.id;
    if (id == "disk" || id == "heat" || id.rfind("cpu:", 0) == 0) return std::nullopt;
    // Written as a negation so that NaN is turned away along with zero and negative values.
    if (!(finding.priority > 0)) return std::nullopt;
    // A total of zero is replaced by 1 to avoid dividing by zero; the cap then limits the result.
    const double total = snapshot->memory.total == 0 ? 1.0 : static_cast<double>(snapshot->memory.total);
    return std::min(finding.priority / total, 1.0);
}

}  // namespace Visual

namespace Symbols {

namespace {
struct Row {
    Kind kind;
    std::string_view name;
    std::string_view symbol;
};
// The one place that ties a kind to its texts. A new Kind needs a row here, or of and name return
// empty text and named cannot find it. Names must be unique, as named returns the first match.
constexpr Row rows[] = {
    {Kind::whatToDo, "whatToDo", "checklist"},
    {Kind::memoryBar, "memoryBar", "chart.bar.horizontal.page"},
    {Kind::vitals, "vitals", "gauge.with.dots.needle.50percent"},
    {Kind::topUsers, "topUsers", "square.stack.3d.up"},
    {Kind::history, "history", "chart.xyaxis.line"},
    {Kind::sensors, "sensors", "sensor"},
    {Kind::memoryUsed, "memoryUsed", "memorychip"},
    {Kind::memoryFree, "memoryFree", "memorychip"},
    {Kind::swap, "swap", "arrow.left.arrow.right"},
    {Kind::cpuBusy, "cpuBusy", "cpu"},
    {Kind::load, "load", "gauge.with.dots.needle.67percent"},
    {Kind::temperature, "temperature", "thermometer.medium"},
    {Kind::diskFree, "diskFree", "internaldrive"},
    {Kind::onFor, "onFor", "clock"},
    {Kind::download, "download", "arrow.down"},
    {Kind::upload, "upload", "arrow.up"},
    {Kind::cpuTemperature, "cpuTemperature", "thermometer.medium"},
    {Kind::gpuTemperature, "gpuTemperature", "thermometer.medium"},
};

const Row* rowOf(Kind kind) {
    for (const auto& row : rows)
        if (row.kind == kind) return &row;
    return nullptr;
}
}  // namespace

// The view refers to a string literal in the table, so callers may keep it.
std::string_view of(Kind kind) {
    const Row* row = rowOf(kind);
    return row ? row->symbol : std::string_view();
}

std::string_view name(Kind kind) {
    const Row* row = rowOf(kind);
    return row ? row->name : std::string_view();
}

// The reverse of name: "swap" gives Kind::swap. Matching is exact and case-sensitive, and an
// unknown name gives nullopt.
std::optional<Kind> named(std::string_view name) {
    for (const auto& row : rows)
        if (row.name == name) return row.kind;
    return std::nullopt;
}

}  // namespace Symbols

}  // namespace Quendle
