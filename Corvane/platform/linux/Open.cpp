// Opening the desktop's tools. Placeholder: nothing can be opened yet.
#include "Corvane/platform/Platform.h"

namespace Corvane::Platform {

bool open(OpenTarget) { return false; }

}  // namespace Corvane::Platform
