#include "Quendle/views/Visual.h"

#include <cmath>
#include <map>

#include "Corvane/platform/Platform.h"

namespace Quendle {

namespace Visual {

const Exists& fileSystem() {
    static const Exists exists = [](const std::string& path) { return Corvane::Platform::fileExists(path); };
    return exists;
}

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
    if (group.bundlePath) return group.bundlePath;
    return firstExisting(knownIcons(group.key), exists);
}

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

const Corvane::AppGroup* groupWithKey(const Corvane::Snapshot* snapshot, const std::string& key) {
    if (!snapshot) return nullptr;
    for (const auto& g : snapshot->groups)
        if (g.key == key) return &g;
    return nullptr;
}

}  // namespace

Icon icon(const Corvane::Finding& finding, const Corvane::Snapshot* snapshot, const Exists& exists) {
    const std::string& id = finding.id;
    if (id == "simulators" || id == "docker") {
        std::optional<std::string> path;
        if (const auto* g = groupWithKey(snapshot, id)) path = iconPath(*g, exists);
        if (!path) path = firstExisting(knownIcons(id), exists);
        return {path, id == "docker" ? "shippingbox" : "iphone"};
    }
    if (id == "disk") return {firstExisting(knownIcons("disk"), exists), "internaldrive"};
    if (id == "heat") return {std::nullopt, "thermometer.high"};
    if (id == "restart") return {std::nullopt, "arrow.clockwise"};
    if (const auto* g = groupWithKey(snapshot, id)) return {iconPath(*g, exists), symbol(*g)};
    // Memory and processor findings are "app:" or "cpu:" followed by the group key.
    const std::string rest = id.size() > 4 ? id.substr(4) : std::string();
    if (const auto* g = groupWithKey(snapshot, rest)) return {iconPath(*g, exists), symbol(*g)};
    return {firstExisting(knownIcons(rest), exists), id.rfind("cpu:", 0) == 0 ? "cpu" : "app"};
}

std::optional<double> memoryShare(const Corvane::Finding& finding, const Corvane::Snapshot* snapshot) {
    if (!snapshot) return std::nullopt;
    const std::string& id = finding.id;
    if (id == "disk" || id == "heat" || id.rfind("cpu:", 0) == 0) return std::nullopt;
    if (!(finding.priority > 0)) return std::nullopt;
    const double total = snapshot->memory.total == 0 ? 1.0 : static_cast<double>(snapshot->memory.total);
    return std::min(finding.priority / total, 1.0);
}

}  // namespace Visual

namespace Symbols {

std::optional<std::string> for_(const std::string& title) {
    static const std::map<std::string, std::string> table = {
        {"What to do", "checklist"},
        {"Where your memory is", "chart.bar.horizontal.page"},
        {"Measured", "gauge.with.dots.needle.50percent"},
        {"Also using memory", "square.stack.3d.up"},
        {"The last hour", "chart.xyaxis.line"},
        {"The last day", "chart.xyaxis.line"},
        {"Network and sensors", "sensor"},
        {"Memory used", "memorychip"},
        {"Memory free", "memorychip"},
        {"Swap", "arrow.left.arrow.right"},
        {"CPU busy", "cpu"},
        {"Load", "gauge.with.dots.needle.67percent"},
        {"Temperature", "thermometer.medium"},
        {"CPU temperature", "thermometer.medium"},
        {"GPU temperature", "thermometer.medium"},
        {"Disk free", "internaldrive"},
        {"On for", "clock"},
        {"Download", "arrow.down"},
        {"Upload", "arrow.up"},
    };
    if (const auto it = table.find(title); it != table.end()) return it->second;
    return std::nullopt;
}

}  // namespace Symbols

}  // namespace Quendle
