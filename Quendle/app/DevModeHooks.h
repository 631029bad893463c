#pragma once
// The developer modes sit above the app (they render its views), so the app does not include
// them: it starts them through these hooks, one for each flag of DevFlags::modes, which the
// developer library provides when it loads. A start that holds a developer flag loads that
// library; one whose hooks do not match the table is refused before anything starts, naming the
// flags concerned, so that a mode is never left out without a word.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quendle {
class Monitor;
}

namespace Quendle::DevModeHooks {

// What a mode is started with: the arguments, where its flag first stands and the argument after
// it (empty for a flag without a value).
struct Request {
    std::vector<std::string> arguments;
    std::size_t at = 0;
    std::string value;
};

// One mode's work, started on the main thread; it ends the process itself when it has finished.
using Hook = std::function<void(Monitor& monitor, const Request& request)>;

class Hooks {
public:
    // The hooks the developer library provides as it loads.
    static Hooks& shared();

    void provide(std::string flag, Hook hook);

    // What keeps the hooks from serving the table, one line for each flag: a flag of the table
    // without a hook ("quendle: --glass-shot is not available in this build"), then a hook for a
    // flag the table does not hold; nothing when every flag has its hook and every hook its flag.
    std::optional<std::string> problem() const;

    // Starts the work of each mode the monitor's arguments ask for, in the table's order, each as a
    // task of the main thread (it begins once the start-up has finished); returns at once.
    void runIfAsked(Monitor& monitor) const;

private:
    std::map<std::string, Hook, std::less<>> hooks_;
};

}  // namespace Quendle::DevModeHooks
