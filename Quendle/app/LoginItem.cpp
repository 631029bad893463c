// Placeholder until the autostart file lands.
#include "Quendle/app/LoginItem.h"

namespace Quendle::LoginItem {

void setUpOnFirstRun() {}
void set(bool) {}
bool isEnabled() { return false; }

}  // namespace Quendle::LoginItem
