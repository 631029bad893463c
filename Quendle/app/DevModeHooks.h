#pragma once
// The developer modes sit above the app (they render its views), so the app does not include
// them: it asks them through these entries, which they fill in when the library loads. With
// none provided, no mode runs and every run needs a desktop session.

#include <functional>
#include <string>
#include <vector>

namespace Quendle {
class Monitor;
}

namespace Quendle::DevModeHooks {

struct Entries {
    // Whether the arguments ask only for pictures, which need no desktop session.
    std::function<bool(const std::vector<std::string>& arguments)> onlyRenders;
    // Starts the modes the arguments ask for on the main thread; returns at once.
    std::function<void(Monitor& monitor)> runIfAsked;
};

// Called once by the developer modes, before the app starts.
void provide(Entries entries);

bool onlyRenders(const std::vector<std::string>& arguments);
void runIfAsked(Monitor& monitor);

}  // namespace Quendle::DevModeHooks
