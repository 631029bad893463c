#pragma once
// The rules every developer flag follows. Flags are whole arguments, compared case-sensitively.
// A flag without a value counts wherever it stands. A flag with a value takes the argument right
// after its first occurrence, unchanged; later occurrences are never looked at, and a first
// occurrence that is the last argument makes the flag count as absent.
//
// Header-only: the executable, the Qt-free dump, the app and its developer modes use it.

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
// Their code lives in a library of its own, loaded only when one of them is asked for. This table
// is the one list of them: the start-up reads it to choose the library, the single instance to
// stay out of the way, the app to start each mode asked for (in the table's order) and to tell
// whether a run needs a desktop session; the developer library provides one hook per flag, and a
// flag without its hook stops the start with the flag's name.
struct Mode {
    std::string_view flag;
    bool takesValue;   // the argument after the flag is the mode's value; without it the mode is not asked for
    bool onlyRenders;  // the mode only renders pictures: a run of such modes needs no desktop session
};

inline constexpr Mode modes[] = {
    {"--snapshot", true, true},       {"--clear-shot", true, true}, {"--act", true, false},
    {"--time-refresh", false, false}, {"--glass-shot", true, true}, {"--menubar-shots", true, true},
};

// Whether the arguments hold one of the developer modes' flags, asked for or not (a flag with a
// value that stands last still loads the developer library, which then starts nothing).
inline bool anyMode(const std::vector<std::string>& arguments) {
    return std::any_of(std::begin(modes), std::end(modes),
                       [&](const Mode& mode) { return present(arguments, mode.flag); });
}

// Whether the arguments ask for the mode: its flag with a value after it, or for a flag without a
// value, the flag anywhere.
inline bool asks(const std::vector<std::string>& arguments, const Mode& mode) {
    return mode.takesValue ? value(arguments, mode.flag).has_value() : present(arguments, mode.flag);
}

// Whether the arguments ask for a mode that only renders pictures: such a run needs no desktop
// session; without one it renders offscreen (the glass shot then reports that the capture failed).
inline bool onlyRenders(const std::vector<std::string>& arguments) {
    return std::any_of(std::begin(modes), std::end(modes),
                       [&](const Mode& mode) { return mode.onlyRenders && asks(arguments, mode); });
}

}  // namespace Quendle::DevFlags
