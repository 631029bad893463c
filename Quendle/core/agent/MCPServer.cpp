/*
 * Answers JSON-RPC requests that arrive one to a line. serve cuts the input into lines and passes
 * each to handle, which picks the method; a tools/call goes on through callResult to call, whose
 * text comes back wrapped as a result. One request is finished before the next is read, so a slow
 * tool holds up those behind it. The state shared between requests is clientName, which initialize
 * sets and request_fix passes on, so the order of those two decides which name the person sees.
 */
#include "Quendle/core/agent/MCPServer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <vector>

#include "Corvane/Text.h"
#include "Corvane/Json.h"
#include "Quendle/core/agent/AgentData.h"
#include "Quendle/core/agent/AgentRequests.h"

namespace Quendle::MCPServer {

std::string clientName = "An AI agent";

const char* const instructions =
    "Quendle measures why this Mac is slow: memory, swap, CPU, disk, heat, and which apps cause it. Call why_slow "
    "or get_status before heavy work, or when builds, tests or the person say things are slow. Use headroom before "
    "loading a large model or starting big builds. request_fix asks the person to approve a fix in Quendle; it "
    "never acts without them.";

namespace {

constexpr const char* kDefaultProtocol = "2025-06-18";
// Deeper values are not written: the writers recurse.
constexpr std::size_t kMaxDepth = 512;

// A null `required` leaves that member out of the schema, so a tool without mandatory arguments
// does not mention it.
JSON tool(const char* name, const char* description, JSON properties, JSON required = nullptr) {
    JSON schema = {{"type", "object"}, {"properties", std::move(properties)}};
    if (!required.is_null()) schema["required"] = std::move(required);
    return {{"name", name}, {"description", description}, {"inputSchema", std::move(schema)}};
}

JSON buildTools() {
    // These schemas are only told to the client. Nothing here checks arguments against them, so
    // call() and its helpers test the type and range of what they read; a changed limit has to be
    // changed in both places.
    JSON list = JSON::array();
    list.push_back(tool("why_slow",
                        "Why this Mac is slow right now, in plain words, with up to three fixes ranked by how much "
                        "they free. Each fix has an id for request_fix.",
                        JSON::object()));
    list.push_back(tool("get_status",
                        "Full measurements as JSON: memory, swap, pressure, CPU, load, disk, heat, uptime, the "
                        "biggest apps (coding agents with their session and helper counts), and Quendle's fixes.",
                        JSON::object()));
    list.push_back(tool(
        "top_apps",
        "The apps and tools using the most memory or CPU. Coding agents like Claude Code count the MCP and dev "
        "servers they started.",
        {{"by", {{"type", "string"}, {"enum", {"memory", "cpu"}}, {"description", "Sort by memory (default) or cpu"}}},
         {"limit", {{"type", "integer"}, {"minimum", 1}, {"maximum", 30}, {"description", "How many, default 10"}}}}));
    list.push_back(tool("headroom",
                        "How much memory can be used right now without swapping, and whether a given amount fits, "
                        "for example before loading a local model, running a big build or starting containers.",
                        {{"need_gb", {{"type", "number"}, {"description", "Memory the next task needs, in GB"}}}}));
    list.push_back(
        tool("history", "Memory, CPU and swap over the last hours, to see when the slowdown started.",
             {{"hours",
               {{"type", "number"}, {"minimum", 1}, {"maximum", 24}, {"description", "How far back, default 6"}}}}));
    list.push_back(tool(
        "request_fix",
        "Ask the person to approve one of Quendle's fixes (an id from why_slow or get_status where "
        "can_request is true). Quendle shows them a dialog naming you; nothing happens unless they "
        "click allow. Waits up to two minutes for their answer.",
        {{"id", {{"type", "string"}, {"description", "The fix id"}}},
         {"reason", {{"type", "string"}, {"description", "One short sentence for the person on why you're asking"}}}},
        JSON::array({"id"})));
    return list;
}

// Nesting depth of a value, counted without recursion.
std::size_t depth(const JSON& value) {
    std::size_t deepest = 0;
    // Each entry is a value still to visit and its depth, counting from 1: for [[1]] the number is
    // at depth 3. The pointers lead into `value`, which stays unchanged meanwhile.
    std::vector<std::pair<const JSON*, std::size_t>> stack{{&value, 1}};
    while (!stack.empty()) {
        auto [v, d] = stack.back();
        stack.pop_back();
        if (d > deepest) deepest = d;
        // One level past the limit settles the question, so the rest is not walked; the result is
        // exact only up to kMaxDepth.
        if (deepest > kMaxDepth) break;
        if (v->is_structured())
            for (const JSON& child : *v) stack.emplace_back(&child, d + 1);
    }
    return deepest;
}

// Null when the key is absent. The pointer leads into `object`, so it holds only as long as that
// value lives unchanged.
const JSON* member(const JSON& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool isBlank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

const std::string& parseErrorLine() {
    static const std::string text =
        encode({{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", -32700}, {"message", "Parse error"}}}});
    return text;
}

// Waits until `fd` is ready for `events`; false when it cannot be waited for.
bool waitFor(int fd, short events) {
    // The -1 waits without a time limit. A descriptor that reports an error or a hang-up also ends
    // the wait with true; the caller's next read or write then meets the condition itself.
    pollfd p{fd, events, 0};
    while (::poll(&p, 1, -1) < 0)
        if (errno != EINTR) return false;
    return true;
}

// The line feed joins the text before the first write, so a response and its end go out together.
// A write may take only part of it; `done` marks where the next one continues.
void writeLine(int fd, std::string text) {
    text.push_back('\n');
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A non-blocking output that is full is waited for: a slow reader gets every byte.
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT)) continue;
            return;  // the client went away; end of input will end us
        }
        done += static_cast<std::size_t>(n);
    }
}

JSON initializeResult(const JSON& params) {
    // When no usable name is sent, clientName keeps its earlier value.
    if (const JSON* info = member(params, "clientInfo"); info && info->is_object())
        if (const JSON* name = member(*info, "name"); name && name->is_string())
            clientName = prettyClient(name->get<std::string>());
    const JSON* version = member(params, "protocolVersion");
    // Whatever version string the client sends is echoed back; the default stands in when it is
    // missing or not a string.
    return {{"protocolVersion", version && version->is_string() ? version->get<std::string>() : kDefaultProtocol},
            {"capabilities", {{"tools", {{"listChanged", false}}}}},
            {"serverInfo", {{"name", "Quendle"}, {"version", QUENDLE_VERSION}}},
            {"instructions", instructions}};
}

JSON callResult(const JSON& params) {
    const JSON* name = member(params, "name");
    const JSON* arguments = member(params, "arguments");
    static const JSON none = JSON::object();
    // A missing or non-string name becomes the empty string, which call() answers as an unknown
    // tool.
    ToolResult r = call(name && name->is_string() ? name->get<std::string>() : std::string(),
                        arguments && arguments->is_object() ? *arguments : none);
    // A failed tool is still a JSON-RPC result, marked by isError; the error member is kept for
    // requests that could not be dispatched.
    return {{"content", JSON::array({{{"type", "text"}, {"text", std::move(r.text)}}})}, {"isError", r.isError}};
}

}  // namespace

const JSON& tools() {
    static const JSON list = buildTools();
    return list;
}

std::string prettyClient(const std::string& name) {
    const std::string lower = Corvane::Text::lowercased(name);
    // The first needle found wins, so longer ones must stand before those they contain:
    // "claude-code" tried after "claude" would show as "Claude". A needle may sit anywhere in the
    // lower-cased name.
    static const std::pair<const char*, const char*> table[] = {
        {"claude-code", "Claude Code"}, {"claude code", "Claude Code"}, {"claude", "Claude"},  {"codex", "Codex"},
        {"cursor", "Cursor"},           {"chatgpt", "ChatGPT"},         {"openai", "ChatGPT"}, {"gemini", "Gemini"},
    };
    for (const auto& [needle, display] : table)
        if (lower.find(needle) != std::string::npos) return display;
    return Corvane::Text::characterCount(name) <= 40 ? name : "An AI agent";
}

std::string encode(const JSON& value) {
    // Measured first, because the writer recurses once per level and a very deep value could
    // exhaust the stack.
    if (depth(value) > kMaxDepth) return "{}";
    return Corvane::Json::compact(value);
}

std::optional<std::string> handle(const std::string& line) {
    const std::string& parseError = parseErrorLine();
    // No JSON text holds a NUL byte; the parser would take one for the end of the input.
    if (line.find('\0') != std::string::npos) return parseError;
    auto [request, sentId] = Corvane::Json::parseKeepingMember(line, "id");
    // Valid JSON that is not an object ends here too, so an array of requests gets the parse error
    // as a whole.
    if (!request.is_object()) return parseError;

    auto id = request.find("id");
    // This comes before the method is looked at, so a tools/call without an id runs no tool.
    if (id == request.end()) return std::nullopt;  // a notification
    // JSON-RPC ids are strings, numbers or null; a request with any other id cannot be answered by it.
    if (!id->is_string() && !id->is_number() && !id->is_null())
        return encode(
            {{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", -32600}, {"message", "Invalid Request"}}}});
    // The id is echoed as it was sent, so that no number changes on its way back.
    std::string idText = sentId ? *sentId : encode(*id);

    const JSON* methodValue = member(request, "method");
    const std::string method = methodValue && methodValue->is_string() ? methodValue->get<std::string>() : "";
    const JSON* paramsValue = member(request, "params");
    static const JSON noParams = JSON::object();
    const JSON& params = paramsValue && paramsValue->is_object() ? *paramsValue : noParams;

    // Both start as null, and each branch below fills exactly one; the null one is left out of the
    // response.
    JSON result, error;
    if (method == "initialize") {
        result = initializeResult(params);
    } else if (method == "ping") {
        // An empty object, not null: a null result would be skipped below and the response would
        // carry neither result nor error.
        result = JSON::object();
    } else if (method == "tools/list") {
        result = {{"tools", tools()}};
    } else if (method == "tools/call") {
        result = callResult(params);
    } else {
        error = {{"code", -32601}, {"message", "Method not found: " + method}};
    }
    // Members in the order the writer keeps: error, id, jsonrpc, result.
    std::string response = "{";
    if (!error.is_null()) response += "\"error\":" + encode(error) + ",";
    // The id goes in as text, which is why the response is joined by hand; encoding the parsed id
    // could spell a number differently.
    response += "\"id\":" + idText + ",\"jsonrpc\":\"2.0\"";
    if (!result.is_null()) response += ",\"result\":" + encode(result);
    return response + "}";
}

// A line may span several reads, and one read may hold several lines. The three variables below
// therefore outlive the chunk, and finish() resets them after each line.
void serve(int input, int output) {
    std::string line;        // the line read so far, while it is within the bound
    bool overlong = false;   // the line has passed the bound: its bytes are dropped as they come
    bool blankSoFar = true;  // an overlong line has held only blanks and tabs so far
    char chunk[64 * 1024];
    auto finish = [&] {
        if (overlong) {
            // An overlong line of nothing but blanks gets no answer, just as a short blank line
            // gets none.
            if (!blankSoFar) writeLine(output, parseErrorLine());
        } else {
            // Lines ending in CR LF are accepted: the CR is still at the end once the line feed
            // has been cut off.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!isBlank(line))
                if (auto response = handle(line)) writeLine(output, std::move(*response));
        }
        line.clear();
        overlong = false;
        blankSoFar = true;
    };
    for (;;) {
        ssize_t n = ::read(input, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // A non-blocking input with nothing to read yet is waited for, not taken for its end.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(input, POLLIN)) continue;
        if (n <= 0) break;  // end of input (or a read error)
        std::string_view rest(chunk, static_cast<std::size_t>(n));
        while (!rest.empty()) {
            const std::size_t newline = rest.find('\n');
            const std::string_view piece = rest.substr(0, newline);
            // Tested before appending, so `line` never grows past kLineLimit. Exactly 1048576
            // bytes still fit; one more makes the line overlong.
            if (!overlong && line.size() + piece.size() > kLineLimit) {
                // Too long for any request: what was held goes at once, the rest as it comes.
                blankSoFar = isBlank(line);
                // Swapping with an empty string gives the memory back, where clear() may keep the
                // capacity.
                std::string().swap(line);
                overlong = true;
            }
            if (overlong)
                blankSoFar = blankSoFar && isBlank(piece);
            else
                line.append(piece);
            if (newline == std::string_view::npos) break;
            finish();
            rest.remove_prefix(newline + 1);
        }
    }
    // A last line without a line feed still counts.
    if (overlong || !line.empty()) finish();
}

void run() {
    // With the signal ignored, write fails with EPIPE instead, and writeLine returns.
    std::signal(SIGPIPE, SIG_IGN);  // a client that closed its end must not kill us mid-write
    serve(STDIN_FILENO, STDOUT_FILENO);
    std::exit(0);
}

namespace {

// "limit": an integral number, default 10, kept within 1...30.
std::size_t limitArgument(const JSON& arguments) {
    // 100 becomes 30, -5 becomes 1 and 5.0 counts as 5, while 7.5 or a string leaves the default
    // of 10.
    const JSON* value = member(arguments, "limit");
    double limit = 10;
    if (value && value->is_number_integer()) {
        // The two integer kinds are read apart, because an unsigned value above the int64_t range
        // would turn negative if read as signed.
        limit = value->is_number_unsigned() ? static_cast<double>(value->get<std::uint64_t>())
                                            : static_cast<double>(value->get<std::int64_t>());
    } else if (value && value->is_number_float()) {
        const double d = value->get<double>();
        if (std::isfinite(d) && std::trunc(d) == d) limit = d;
    }
    // Clamped while still a double: converting a negative or huge double to size_t is undefined.
    return static_cast<std::size_t>(std::clamp(limit, 1.0, 30.0));
}

std::optional<double> numberArgument(const JSON& arguments, const char* key) {
    const JSON* value = member(arguments, key);
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

}  // namespace

// Tools that report the present state take a measurement of their own on each call. A bad argument
// falls back to its default, except the id of request_fix, without which there is nothing to ask.
ToolResult call(const std::string& name, const JSON& arguments) {
    if (name == "why_slow") {
        auto m = AgentData::measure();
        return {AgentData::why(m.snapshot, m.diagnosis), false};
    }
    if (name == "get_status") {
        auto m = AgentData::measure();
        return {AgentData::json(AgentData::status(m.snapshot, m.diagnosis)), false};
    }
    if (name == "top_apps") {
        auto m = AgentData::measure();
        const JSON* by = member(arguments, "by");
        // Anything but the exact string "cpu", a misspelling included, sorts by memory.
        const bool byCPU = by && by->is_string() && by->get_ref<const std::string&>() == "cpu";
        return {AgentData::json(AgentData::top(m.snapshot, byCPU, limitArgument(arguments))), false};
    }
    if (name == "headroom") {
        auto m = AgentData::measure();
        return {AgentData::headroomText(m.snapshot, m.diagnosis, numberArgument(arguments, "need_gb")), false};
    }
    if (name == "history") {
        // Missing or not a number gives 6; 0 is raised to 1 and 100 lowered to 24.
        const double hours = std::clamp(numberArgument(arguments, "hours").value_or(6.0), 1.0, 24.0);
        return {AgentData::historyText(hours), false};
    }
    if (name == "request_fix") {
        const JSON* id = member(arguments, "id");
        // The type test must come before get_ref, which throws when the value is not a string.
        if (!id || !id->is_string() || id->get_ref<const std::string&>().empty())
            return {"Give the id of a fix from why_slow.", true};
        const JSON* reason = member(arguments, "reason");
        std::optional<std::string> because;
        if (reason && reason->is_string()) because = reason->get<std::string>();
        // Blocks until the person answers or the wait runs out; lines sent meanwhile stay unread
        // until then.
        AgentRequests::Reply reply = AgentRequests::ask(id->get<std::string>(), clientName, because);
        return {std::move(reply.message), reply.isError};
    }
    return {"Unknown tool: " + name, true};
}

}  // namespace Quendle::MCPServer
