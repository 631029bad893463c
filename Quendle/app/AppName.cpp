/*
 * Picks the process's name from its arguments, then the bundle, then a fixed fallback; `display`
 * keeps the first result in a static, so later calls don't look again.
 */
#include "Quendle/app/AppName.h"

#include "Corvane/platform/Platform.h"

namespace Quendle::AppName {

std::string resolve(const std::vector<std::string>& arguments, const std::optional<std::string>& bundleDisplayName) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != "--name") continue;
        // Taken as it stands, even when it is empty or begins with "--".
        if (i + 1 < arguments.size()) return arguments[i + 1];
        break;
    }
    if (bundleDisplayName) return *bundleDisplayName;
    return "Quendle?";
}

std::optional<std::string> bundleDisplayName() { return "Quendle"; }

const std::string& display() {
    static const std::string name = resolve(Corvane::Platform::processArguments(), bundleDisplayName());
    return name;
}

}  // namespace Quendle::AppName
