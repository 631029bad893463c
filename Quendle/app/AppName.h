#pragma once
// The application's display name, shown in the tray item's label and its previews.

#include <optional>
#include <string>
#include <vector>

namespace Quendle::AppName {

// The name for this process, worked out once on first use and kept.
const std::string& display();

// The rule behind `display`: the argument after the first "--name" (the program path counts as
// an argument; a "--name" that is the last argument ends the search), else the bundle's display
// name, else "Quendle?".
std::string resolve(const std::vector<std::string>& arguments, const std::optional<std::string>& bundleDisplayName);

// The bundle's display name: this program's is "Quendle".
std::optional<std::string> bundleDisplayName();

}  // namespace Quendle::AppName
