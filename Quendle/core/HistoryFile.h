#pragma once
// The app's history file: Application Support/Quendle/history.json.
//
// One app process writes it at a time: a writer holds an exclusive lock on history.json.lock
// beside it for as long as it runs, and a second app process skips its writes while the first
// one holds that lock. Readers take no lock; every write replaces the file whole.
//
// A damaged file (cut short, a byte changed) still gives the app and the agents its whole
// points, and no write destroys it: the first write of a process sets a file that is not a
// whole history aside as history.json.damaged (one such file, the latest), then writes anew.

#include <optional>
#include <string>

#include "Corvane/History.h"

namespace Quendle::HistoryFile {

// The path of history.json. Creates the Quendle folder (and missing parents) first; a failure to
// create it is ignored.
std::string url();

// Writes the history in its compact JSON form to `path` (default: url()): a temporary file in the
// same folder, flushed to disk, renamed into place. False when nothing was written: the history
// does not encode (a non-finite number), another process holds the writer's lock, or the write
// failed. Safe to call from any thread; calls run one at a time. The first write to a path in
// this process (and the first after its lock file was deleted) sets a damaged file there aside
// at damagedPath(path).
bool save(const Corvane::History& history);
bool save(const Corvane::History& history, const std::string& path);

// Where a damaged history file at `path` is kept: `path` + ".damaged".
std::string damagedPath(const std::string& path);

// The history stored at `path`; nothing when the file is missing, unreadable or not a history.
std::optional<Corvane::History> read(const std::string& path);

// How far ahead of the clock a stored point may lie (a small clock step), in seconds.
inline constexpr double kClockStepAllowance = 300;

// The history as the app and the agents take it from `path` at `now`: what read() gives, or for a
// damaged file the whole points it still holds (History::salvage), less the points dated more
// than kClockStepAllowance after `now` (written under a clock that was once far ahead, they would
// pass for the latest readings and keep every new point out until that date). Empty when the
// file is missing or unreadable.
Corvane::History load(const std::string& path, Corvane::Timestamp now);

}  // namespace Quendle::HistoryFile
