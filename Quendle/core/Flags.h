#pragma once
// The rules every developer flag follows. Flags are whole arguments, compared case-sensitively.
// A flag without a value counts wherever it stands. A flag with a value takes the argument right
// after its first occurrence, unchanged; later occurrences are never looked at, and a first
// occurrence that is the last argument makes the flag count as absent.
//
// Header-only: both the Qt-free dump and the app's developer modes use it.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quendle::DevFlags {

// Whether the flag stands anywhere in the arguments.
inline bool present(const std::vector<std::string>& arguments, std::string_view flag) {
    return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
}

// The position of the flag's first occurrence.
inline std::optional<std::size_t> position(const std::vector<std::string>& arguments, std::string_view flag) {
    auto it = std::find(arguments.begin(), arguments.end(), flag);
    if (it == arguments.end()) return std::nullopt;
    return static_cast<std::size_t>(it - arguments.begin());
}

// The argument after the flag's first occurrence; nothing when the flag is absent or last.
inline std::optional<std::string> value(const std::vector<std::string>& arguments, std::string_view flag) {
    auto at = position(arguments, flag);
    if (!at || *at + 1 >= arguments.size()) return std::nullopt;
    return arguments[*at + 1];
}

// The developer modes that run in the app: pictures, glass shots, the fix flow and the timing run.
// Their code lives in a library of its own, loaded only when one of them is asked for.
inline constexpr std::string_view modes[] = {"--snapshot",     "--clear-shot", "--act",
                                             "--time-refresh", "--glass-shot", "--menubar-shots"};

// Whether the arguments ask for one of the developer modes.
inline bool anyMode(const std::vector<std::string>& arguments) {
    return std::any_of(std::begin(modes), std::end(modes),
                       [&](std::string_view mode) { return present(arguments, mode); });
}

}  // namespace Quendle::DevFlags
