#pragma once
// Reading a fix URL as the app receives it: its pieces, its query items and the request's UUID.
// AgentRequests::fixURL writes what these read.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Quendle::AgentRequests {

// A URL's pieces exactly as written (scheme and host keep their case), or nothing when the text
// is not a URL (a character a URL cannot hold, a broken percent escape).
struct URLParts {
    std::optional<std::string> scheme;
    std::optional<std::string> host;   // only with an authority ("//")
    std::optional<std::string> query;  // after "?", up to "#"
};
std::optional<URLParts> parseURL(std::string_view url);

// Scheme "quendle" and host "fix", both compared exactly.
bool isFixURL(std::string_view url);

// Query item name to value: names and values percent-decoded ("+" stays "+"), a missing value
// the empty string, the first of repeated names; empty when the URL cannot be parsed.
std::map<std::string, std::string> queryItems(std::string_view url);

// The 36-character 8-4-4-4-12 hexadecimal form, either case.
bool isUUID(std::string_view text);
// A UUID's standard form, its digits upper-case: the same for every spelling of one UUID.
std::string uuidKey(std::string_view uuid);

}  // namespace Quendle::AgentRequests
