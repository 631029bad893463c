#pragma once
// Opening the app at login, through the XDG autostart file $XDG_CONFIG_HOME/autostart/quendle.desktop.

#include <string>
#include <vector>

namespace Quendle::LoginItem {

// Once per installation: registers the app at the first launch (not under "--demo").
void setUpOnFirstRun();
// The same for the given process arguments.
void setUpOnFirstRun(const std::vector<std::string>& arguments);
// Registers (true) or unregisters (false); errors are dropped.
void set(bool on);
// Whether the app opens at login: the autostart file exists and is neither hidden nor disabled.
bool isEnabled();

// The autostart file's path: $XDG_CONFIG_HOME (when absolute, else ~/.config)/autostart/quendle.desktop.
std::string autostartPath();
// The autostart entry that starts the program at `executable`.
std::string autostartEntry(const std::string& executable);

}  // namespace Quendle::LoginItem
