#pragma once
// The app's history file: Application Support/Quendle/history.json.

#include <string>

namespace Quendle::HistoryFile {

// The path of history.json. Creates the Quendle folder (and missing parents) first; a failure to
// create it is ignored.
std::string url();

}  // namespace Quendle::HistoryFile
