// Placeholder until the developer modes land.
#include "Quendle/dev/DevModes.h"

namespace Quendle::DevModes {

void runIfAsked(Monitor&) {}

}  // namespace Quendle::DevModes
