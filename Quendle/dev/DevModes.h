#pragma once
// The developer modes that run beside the app, each started by its own flag of DevFlags::modes
// through the app's hooks, which this library provides as it loads. Each works on the main thread
// without blocking it and ends the process itself; the first to finish wins.

#include <QString>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Quendle/app/Monitor.h"

namespace Quendle::DevModes {

// How a mode ends: with the exit status. `endProcess` flushes standard output and ends the
// process at once, without running the app's teardown.
using Finish = std::function<void(int status)>;
[[noreturn]] void endProcess(int status);

// A fix state as its debug text: nil, Optional(Quendle.Monitor.ActionState.confirming),
// Optional(Quendle.Monitor.ActionState.working("Quitting Mail…")).
std::string actionStateText(const std::optional<Monitor::ActionState>& state);

// The modes themselves, for any monitor, output and ending.
void snapshot(Monitor& monitor, const QString& folder, Finish finish);
void clearShot(Monitor& monitor, const QString& path, bool full, Finish finish);
void actTest(Monitor& monitor, const std::vector<std::string>& arguments, std::size_t at, std::ostream& out,
             Finish finish);
void refreshTest(Monitor& monitor, std::ostream& out, Finish finish);
void glassShot(Monitor& monitor, const QString& path, bool full, std::ostream& out, Finish finish);
void menubarShots(const QString& folder, Finish finish);

}  // namespace Quendle::DevModes
