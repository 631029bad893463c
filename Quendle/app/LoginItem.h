#pragma once
// Opening the app at login, through the XDG autostart file $XDG_CONFIG_HOME/autostart/quendle.desktop.

#include <string>

namespace Quendle::LoginItem {

// Once per installation: registers the app at the first launch (not under "--demo").
void setUpOnFirstRun();
// Registers (true) or unregisters (false); errors are dropped.
void set(bool on);
// Whether the app opens at login: the autostart file exists and is neither hidden nor disabled.
bool isEnabled();

}  // namespace Quendle::LoginItem
