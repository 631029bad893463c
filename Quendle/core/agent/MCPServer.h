#pragma once
// The Model Context Protocol server: newline-delimited JSON-RPC 2.0 over standard input and output.

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace Quendle::MCPServer {

using JSON = nlohmann::json;

// The connecting agent's display name, "An AI agent" until an initialize names it.
extern std::string clientName;

// The six tools, as tools/list returns them.
const JSON& tools();

// The instructions text sent with the initialize result.
extern const char* const instructions;

// Reads requests from standard input until it ends, then ends the process with status 0.
[[noreturn]] void run();

// The longest request line, in bytes before its line feed: far beyond any real request. A longer
// line is never held whole; its bytes are dropped as they come and it gets the parse error.
inline constexpr std::size_t kLineLimit = 1 << 20;

// The reader loop on two descriptors: one request at a time, in order, each response written
// with one line feed in a single write. Returns at end of input.
void serve(int input, int output);

// One request line in, one response line (without its line feed) out; nothing for a notification.
// A line nested deeper than 512 arrays and objects gets the parse error, as one that is not JSON.
std::optional<std::string> handle(const std::string& line);

// Compact JSON of one value, slashes plain; "{}" when it cannot be written.
std::string encode(const JSON& value);

// The display name for an agent's self-reported client name.
std::string prettyClient(const std::string& name);

struct ToolResult {
    std::string text;
    bool isError = false;
};

// Runs one tool with its arguments (an object).
ToolResult call(const std::string& name, const JSON& arguments);

}  // namespace Quendle::MCPServer
