/*
 * Supplies the settings panel's texts and keeps track of which set-up button reads "Copied". The
 * caller runs the timer: it keeps the number that press returns and hands it to expire later.
 */
#include "Quendle/views/Settings.h"

#include <algorithm>

#include "Corvane/platform/Platform.h"

namespace Quendle::Settings {

bool loginShownOnAppear(bool demo, bool enabled) { return demo || enabled; }

std::string versionLine(const std::string& version) { return "Quendle " + version; }

std::string executablePath() {
    // An empty path counts as unreadable too, so the snippets are never built around an empty
    // command.
    if (auto path = Corvane::Platform::executablePath(); path && !path->empty()) return *path;
    return "/Applications/Quendle.app/Contents/MacOS/Quendle";
}

std::vector<Setup> setups(const std::string& exe) {
    return {
        {"Claude Code", "claude mcp add quendle -- \"" + exe + "\" mcp"},
        {"Codex", "codex mcp add quendle -- \"" + exe + "\" mcp"},
        {"JSON",
         "{\n  \"mcpServers\": {\n    \"quendle\": { \"command\": \"" + exe + "\", \"args\": [\"mcp\"] }\n  }\n}"},
    };
}

std::string tooltip(const std::string& name) {
    return name == "JSON" ? "For Claude Desktop, Cursor and other apps with an MCP settings file"
                          : "Paste this in Terminal";
}

std::uint64_t Copied::press(const std::string& name) {
    name_ = name;
    pending_.emplace_back(++next_, name);
    return next_;
}

// Press "Codex" (1), then "JSON" (2): expire(1) finds "Codex", which is no longer the shown name,
// and only drops its entry; expire(2) clears "JSON". An unknown or already expired number does
// nothing.
void Copied::expire(std::uint64_t press) {
    const auto it = std::find_if(pending_.begin(), pending_.end(), [&](const auto& p) { return p.first == press; });
    if (it == pending_.end()) return;
    if (name_ == it->second) name_.reset();
    pending_.erase(it);
}

namespace {
constexpr const char* copiedTitle = "Copied";
}

// While no name is held, the comparison is false for every set-up, so each button shows its own
// name.
std::string Copied::title(const std::string& setup) const { return name_ == setup ? copiedTitle : setup; }

std::vector<std::string> Copied::titles(const std::string& setup) { return {setup, copiedTitle}; }

}  // namespace Quendle::Settings
