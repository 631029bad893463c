#pragma once
// The small picture of every row and card: an application's icon where one is on disk, else a
// symbol name chosen from what the row is about; and a finding's share of memory.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Corvane/Snapshot.h"
#include "Corvane/Verdict.h"

namespace Quendle {

namespace Visual {

// Whether a file or folder exists at a path; the file system unless a test substitutes it.
using Exists = std::function<bool(const std::string&)>;
const Exists& fileSystem();

// The application bundles that stand for a group key or finding id, each list in the order tried.
const std::vector<std::string>& knownIcons(const std::string& key);

// The first path that exists, in list order; nothing when none does.
std::optional<std::string> firstExisting(const std::vector<std::string>& paths, const Exists& exists = fileSystem());

// The group's bundle path when it has one (unchecked), else the first existing known path for its key.
std::optional<std::string> iconPath(const Corvane::AppGroup& group, const Exists& exists = fileSystem());

// The symbol name of a group: by its key first, then by its kind.
std::string symbol(const Corvane::AppGroup& group);

struct Icon {
    std::optional<std::string> path;
    std::string symbol;
    bool operator==(const Icon&) const = default;
};

// The picture of a recommendation card.
Icon icon(const Corvane::Finding& finding, const Corvane::Snapshot* snapshot, const Exists& exists = fileSystem());

// The finding's share of total memory, or nothing when its card shows no share bar.
std::optional<double> memoryShare(const Corvane::Finding& finding, const Corvane::Snapshot* snapshot);

}  // namespace Visual

namespace Symbols {

// What a section of the popover or a measurement tile is; each has one symbol, whatever its title.
enum class Kind {
    whatToDo,
    memoryBar,
    vitals,
    topUsers,
    history,
    sensors,
    memoryUsed,
    memoryFree,
    swap,
    cpuBusy,
    load,
    temperature,
    diskFree,
    onFor,
    download,
    upload,
    cpuTemperature,
    gpuTemperature,
};

// The symbol name of a kind.
std::string_view of(Kind kind);
// The kind the views name ("whatToDo", "memoryUsed", ...: the enumerator's own name, exact);
// nothing for any other name.
std::optional<Kind> named(std::string_view name);
// The name of a kind, as `named` reads it.
std::string_view name(Kind kind);

}  // namespace Symbols

}  // namespace Quendle
