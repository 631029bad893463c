/*
 * Keeps a table from flag to hook, filled through provide. problem compares that table with
 * DevFlags::modes, and runIfAsked hands the hooks of the requested modes to Later. Registration
 * has to come before either call, as both read the table as it stands.
 */
#include "Quendle/app/DevModeHooks.h"

#include <QPointer>

#include <algorithm>
#include <iterator>
#include <utility>

#include "Quendle/app/Later.h"
#include "Quendle/app/Monitor.h"
#include "Quendle/core/Flags.h"

namespace Quendle::DevModeHooks {

// Filled in by the developer modes' static initialisation, so held in a function's static to be
// ready whichever runs first.
Hooks& Hooks::shared() {
    static Hooks provided;
    return provided;
}

// A second hook for the same flag replaces the first.
void Hooks::provide(std::string flag, Hook hook) { hooks_.insert_or_assign(std::move(flag), std::move(hook)); }

std::optional<std::string> Hooks::problem() const {
    std::string lines;
    auto add = [&](const std::string& line) { lines += (lines.empty() ? "" : "\n") + line; };
    for (const DevFlags::Mode& mode : DevFlags::modes)
        if (!hooks_.contains(mode.flag)) add("quendle: " + std::string(mode.flag) + " is not available in this build");
    // The reverse check: a hook under a misspelt flag gives two lines, one for the mode left
    // without a hook and one here.
    for (const auto& [flag, hook] : hooks_) {
        const bool listed = std::any_of(std::begin(DevFlags::modes), std::end(DevFlags::modes),
                                        [&](const DevFlags::Mode& mode) { return mode.flag == flag; });
        if (!listed) add("quendle: the developer modes serve " + flag + ", which is not a developer flag");
    }
    if (lines.empty()) return std::nullopt;
    return lines;
}

void Hooks::runIfAsked(Monitor& monitor) const {
    const std::vector<std::string>& arguments = monitor.arguments();
    for (const DevFlags::Mode& mode : DevFlags::modes) {
        if (!DevFlags::asks(arguments, mode)) continue;
        auto hook = hooks_.find(mode.flag);
        if (hook == hooks_.end()) continue;
        // Both results are dereferenced unchecked, which relies on asks having accepted this mode
        // above.
        Request request{arguments, *DevFlags::position(arguments, mode.flag),
                        mode.takesValue ? *DevFlags::value(arguments, mode.flag) : std::string()};
        // The task owns its hook and request, so it needs none of this loop's locals.
        Later::after(0, [m = QPointer<Monitor>(&monitor), work = hook->second, request = std::move(request)] {
            if (m) work(*m, request);
        });
    }
}

}  // namespace Quendle::DevModeHooks
