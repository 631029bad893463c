#include "Quendle/agent/HistoryFile.h"

#include "Corvane/platform/Platform.h"

namespace Quendle::HistoryFile {

std::string url() {
    std::string folder = Corvane::Platform::applicationSupportDirectory() + "/Quendle";
    Corvane::Platform::createFolders(folder, 0700);  // the XDG default for data folders
    return folder + "/history.json";
}

}  // namespace Quendle::HistoryFile
