#pragma once
// The developer modes that run beside the app, each started by its own flag, in start-up order:
// --snapshot, --clear-shot, --act, --time-refresh, --glass-shot, --menubar-shots.

namespace Quendle {
class Monitor;
}

namespace Quendle::DevModes {

// Checks each mode's flag and starts the work of those present on the main thread; returns at once.
void runIfAsked(Monitor& monitor);

}  // namespace Quendle::DevModes
