#pragma once
// The settings panel's decisions: the login switch, the version line, and the agent set-up
// snippets with their "Copied" confirmation.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Quendle::Settings {

// ---- Login switch

// Whether the switch shows on each time the panel comes on screen: on under "--demo", else
// whether the app is registered to open at login.
bool loginShownOnAppear(bool demo, bool enabled);

// "Quendle " and the version, which may be empty.
std::string versionLine(const std::string& version);

// ---- Agent set-up

struct Setup {
    std::string name;
    std::string text;
    bool operator==(const Setup&) const = default;
};

// This executable, or the conventional install path when it cannot be read.
std::string executablePath();
// Claude Code, Codex and JSON, in that order, with the path inserted unchanged.
std::vector<Setup> setups(const std::string& executable);
// The button's tooltip.
std::string tooltip(const std::string& name);

// Which set-up the card last copied. Each press starts its own 2-second reset, and a reset
// clears only its own name, so a later press is never undone by an earlier reset.
class Copied {
public:
    // Returns the reset to run (`expire`) when the press's two seconds are over.
    std::uint64_t press(const std::string& name);
    void expire(std::uint64_t press);
    const std::optional<std::string>& name() const { return name_; }
    // The button's title: "Copied" for the set-up last copied, else its name.
    std::string title(const std::string& setup) const;
    // Every title the set-up's button may show: its name and "Copied".
    static std::vector<std::string> titles(const std::string& setup);

private:
    std::optional<std::string> name_;
    std::vector<std::pair<std::uint64_t, std::string>> pending_;
    std::uint64_t next_ = 0;
};

}  // namespace Quendle::Settings
