#pragma once
// The fixed table of the system's background jobs and the lookup from an executable name.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Corvane {

struct Activity {
    std::string key;
    std::string name;
    std::string busyTitle;
    std::string detail;
    std::string headline;

    bool operator==(const Activity&) const = default;

    static const std::vector<Activity>& all();
    static std::optional<Activity> matching(std::string_view executable);
    static std::optional<Activity> with(std::string_view key);
    static const std::set<std::string, std::less<>>& browsers();
};

}  // namespace Corvane
