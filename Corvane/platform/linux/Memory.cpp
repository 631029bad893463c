// This process's own memory: the heap's free pages.
#include <malloc.h>

#include "Corvane/platform/Platform.h"

namespace Corvane::Platform {

void returnFreedMemory() { ::malloc_trim(0); }

}  // namespace Corvane::Platform
