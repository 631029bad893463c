// Running desktop applications. Placeholder until the desktop-entry index lands: no app is listed,
// so nothing can be asked to quit.
#include "Corvane/platform/Platform.h"

namespace Corvane::Platform {

std::vector<RunningApplication> runningApplications(const std::string&) { return {}; }
bool terminateApplication(const RunningApplication&, const std::string&) { return false; }
bool isTerminated(const RunningApplication&, const std::string&) { return true; }
std::optional<std::string> desktopEntryIcon(const std::string&) { return std::nullopt; }

}  // namespace Corvane::Platform
