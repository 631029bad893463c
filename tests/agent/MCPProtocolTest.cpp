/*
 * Tests the MCP server inside the test process, at two levels. The MCPHandle tests give handle()
 * one line and look at the response it returns, or at the lack of one for a notification. The
 * MCPServe tests run the serve() loop over pipes, where line splitting, the length bound,
 * non-blocking descriptors and the end of input come in. An initialize request changes
 * MCP::clientName, which the whole process shares, so the test that sends one sets the name first
 * and restores it at the end.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "Quendle/core/agent/MCPServer.h"

using nlohmann::json;
namespace MCP = Quendle::MCPServer;

namespace {

// Gives a JSON null when the server stays silent. Comparing parsed values ignores the order of
// members and the spelling of numbers; tests that care about those look at the raw text instead.
json answer(const std::string& line) {
    auto text = MCP::handle(line);
    if (!text) return nullptr;
    // Messages are separated by line feeds, so one inside a response would split it in two for the
    // client.
    EXPECT_EQ(text->find('\n'), std::string::npos) << "a response is one line";
    return json::parse(*text);
}

// nlohmann reads a braced list of pairs that each start with a string as an object, so this is an
// object with three members.
const json parseError = {
    {"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", -32700}, {"message", "Parse error"}}}};

// The reader loop on a pipe pair: feeds `input`, closes it, gives everything written.
std::string serve(const std::string& input) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    // A pipe holds a limited amount. Writing a long input before the server runs would block for
    // good, and so would the server if nobody emptied its output, so both ends get a thread of
    // their own.
    std::thread writer([&] {
        std::size_t done = 0;
        while (done < input.size()) {
            // A write to a pipe may take only part of the data, so the loop goes on from where the
            // last one stopped.
            ssize_t n = write(in[1], input.data() + done, input.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        // This is the end of input for the server; without it serve() would go on waiting for
        // another line.
        close(in[1]);
    });
    std::string output;
    std::thread reader([&] {
        char buf[65536];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof buf)) > 0) output.append(buf, static_cast<std::size_t>(n));
    });
    MCP::serve(in[0], out[1]);
    // Must come before reader.join(): the reader sees the end only when the last write end is
    // closed, and this is that one.
    close(out[1]);
    writer.join();
    reader.join();
    close(in[0]);
    close(out[0]);
    return output;
}

// Whether thread `tid` of this process has ended or sleeps in poll, where a server waits for a
// descriptor that is not ready.
bool waitingOrGone(pid_t tid) {
    // On Linux the first field of this file is the number of the system call the thread is blocked
    // in, or the word "running".
    std::ifstream syscall("/proc/self/task/" + std::to_string(tid) + "/syscall");
    // The folder of a thread disappears when the thread ends, so the file can't be opened then.
    if (!syscall) return true;
    std::string number;
    syscall >> number;
#ifdef SYS_poll
    // Some architectures, such as 64-bit ARM, have no poll system call and the C library uses
    // ppoll in its place, hence the two numbers.
    if (number == std::to_string(SYS_poll)) return true;
#endif
    return number == std::to_string(SYS_ppoll);
}

// serve() on its own thread over `input` and `output`; `whenWaiting` runs once the server has
// ended or waits for a descriptor.
void serveUntilWaiting(int input, int output, const std::function<void()>& whenWaiting) {
    // Zero means that the server thread has not yet stored its id; no thread has that id.
    std::atomic<pid_t> tid{0};
    std::thread server([&] {
        // /proc names threads by the kernel's id, which differs from the value std::thread gives.
        tid = static_cast<pid_t>(::syscall(SYS_gettid));
        MCP::serve(input, output);
    });
    while (tid == 0 || !waitingOrGone(tid)) std::this_thread::yield();
    // Runs on the calling thread and has to give the server what it waits for, be it input, the
    // end of input or a reader; otherwise the join below never returns.
    whenWaiting();
    server.join();
}

// Returns only when every write end of the pipe is closed, so a caller must close its own first,
// or run this on another thread and close it meanwhile.
std::string readToEnd(int fd) {
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    return out;
}

}  // namespace

TEST(MCPHandle, MalformedLinesGetTheParseError) {
    // Some of these are valid JSON, but not an object, which gets the same error. The last string
    // is built with its length, 9, to keep the zero byte after the eight characters of the object;
    // a plain literal would end before it.
    for (const std::string& line : std::vector<std::string>{
             "[1,2]", "42", "\"text\"", "null", "{\"id\":1,", "{'id':1}", "\xff\xfe{}",
             "{\"id\":1,\"method\":\"ping\",\"x\":\"\xc3\x28\"}", std::string("{\"id\":1}\0", 9)}) {
        EXPECT_EQ(answer(line), parseError) << line;
    }
}

// The missing id alone makes a message a notification: an unknown method gets no error, and
// neither does an empty object. An id that is present but null is a request and is answered, as
// the next test shows.
TEST(MCPHandle, NotificationsGetNoAnswer) {
    EXPECT_FALSE(MCP::handle(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
    EXPECT_FALSE(MCP::handle(R"({"jsonrpc":"2.0","method":"no/such/method","params":{}})"));
    EXPECT_FALSE(MCP::handle(R"({})"));
}

TEST(MCPHandle, IdsAreEchoedUnchanged) {
    for (const char* id : {"null", "7", "-3", "2.5", "\"abc\"", "\"a/b\""}) {
        json r = answer(std::string(R"({"jsonrpc":"2.0","method":"ping","id":)") + id + "}");
        EXPECT_EQ(r, (json{{"jsonrpc", "2.0"}, {"id", json::parse(id)}, {"result", json::object()}})) << id;
    }
}

// Method names are compared with case. A method that is missing or not a string is reported as an
// empty name.
TEST(MCPHandle, UnknownAndMissingMethods) {
    EXPECT_EQ(answer(R"({"id":1,"method":"resources/list"})")["error"],
              (json{{"code", -32601}, {"message", "Method not found: resources/list"}}));
    EXPECT_EQ(answer(R"({"id":1,"method":"Ping"})")["error"]["message"], "Method not found: Ping");
    EXPECT_EQ(answer(R"({"id":1})")["error"]["message"], "Method not found: ");
    EXPECT_EQ(answer(R"({"id":1,"method":7})")["error"]["message"], "Method not found: ");
}

TEST(MCPHandle, InitializeEchoesTheVersionAndNamesTheClient) {
    // Set to a known value first, so that the check further down proves the request left it alone.
    MCP::clientName = "An AI agent";
    json r = answer(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})");
    EXPECT_EQ(r["result"]["protocolVersion"], "2024-11-05");
    // The inner double braces make an object with one member; a single pair would make an array of
    // two values.
    EXPECT_EQ(r["result"]["capabilities"], (json{{"tools", {{"listChanged", false}}}}));
    EXPECT_EQ(r["result"]["serverInfo"]["name"], "Quendle");
    EXPECT_TRUE(r["result"]["serverInfo"]["version"].is_string());
    EXPECT_EQ(r["result"]["instructions"], MCP::instructions);
    // The four members are the ones checked above, so a new one has to be added here on purpose.
    EXPECT_EQ(r["result"].size(), 4u);
    EXPECT_EQ(MCP::clientName, "An AI agent") << "no clientInfo leaves the name";

    r = answer(
        R"({"id":1,"method":"initialize","params":{"protocolVersion":3,"clientInfo":{"name":"codex-mcp-client"}}})");
    // The version sent was the number 3. Only a string is echoed; otherwise the server names its
    // own version.
    EXPECT_EQ(r["result"]["protocolVersion"], "2025-06-18");
    EXPECT_EQ(MCP::clientName, "Codex");
    // A name that is not a string, or params that are not an object, keep the name learned before,
    // and the request does no other harm to it.
    answer(R"({"id":2,"method":"initialize","params":{"clientInfo":{"name":42}}})");
    EXPECT_EQ(MCP::clientName, "Codex");
    answer(R"({"id":3,"method":"initialize","params":"zed"})");
    EXPECT_EQ(MCP::clientName, "Codex");
    // Other tests in this process would otherwise see "Codex".
    MCP::clientName = "An AI agent";
}

TEST(MCPHandle, InstructionsText) {
    // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(MCP::instructions,
                 "Quendle measures why this Mac is slow: memory, swap, CPU, disk, heat, and which apps cause it. "
                 "Call why_slow or get_status before heavy work, or when builds, tests or the person say things are "
                 "slow. Use headroom before loading a large model or starting big builds. request_fix asks the "
                 "person to approve a fix in Quendle; it never acts without them.");
}

TEST(MCPHandle, PrettyClientNames) {
    // The string constructor can repeat only a single byte, and the characters here take two or
    // three.
    const auto repeated = [](const std::string& piece, int times) {
        std::string s;
        for (int i = 0; i < times; ++i) s += piece;
        return s;
    };
    // Known clients are found in any case and inside a longer name, and "Claude Code" is told
    // apart from other names with Claude. Other names stay as they are up to 40 characters, and 41
    // give the general name. Length is counted in characters as a person sees them: the letter
    // with its accent takes 3 bytes, so 40 of them are 120 bytes and still pass. The literal with
    // \x89 is split because the d after it would be read as another hex digit.
    const std::pair<std::string, std::string> cases[] = {
        {"claude-code", "Claude Code"},
        {"Claude Code", "Claude Code"},
        {"Claude Desktop", "Claude"},
        {"codex-mcp-client", "Codex"},
        {"Cursor", "Cursor"},
        {"openai-mcp", "ChatGPT"},
        {"ChatGPT", "ChatGPT"},
        {"gemini-cli", "Gemini"},
        {"zed", "zed"},
        {"My Editor", "My Editor"},
        {"", ""},
        {std::string(40, 'x'), std::string(40, 'x')},
        {std::string(41, 'x'), "An AI agent"},
        // 40 user-perceived characters, each a letter and a combining accent, are still 40
        {repeated("e\xcc\x81", 40), repeated("e\xcc\x81", 40)},
        {"GEMINI \xc3\x89"
         "dition",
         "Gemini"},
        // 40 characters of two bytes each are still 40 characters
        {repeated("\xc3\xa9", 40), repeated("\xc3\xa9", 40)},
    };
    for (const auto& [name, display] : cases) EXPECT_EQ(MCP::prettyClient(name), display) << name;
}

TEST(MCPHandle, ToolsListHasTheSixTools) {
    json tools = answer(R"({"id":1,"method":"tools/list"})")["result"]["tools"];
    ASSERT_EQ(tools.size(), 6u);
    // The position counts too: the checks below go by index, and the descriptions further down
    // follow the same order.
    const char* names[] = {"why_slow", "get_status", "top_apps", "headroom", "history", "request_fix"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(tools[i]["name"], names[i]);
        // A name, a description and an input schema, and nothing else.
        EXPECT_EQ(tools[i].size(), 3u) << names[i];
        EXPECT_EQ(tools[i]["inputSchema"]["type"], "object");
        EXPECT_TRUE(tools[i]["inputSchema"]["properties"].is_object());
        // Only request_fix, the last, has an argument that must be given.
        EXPECT_EQ(tools[i]["inputSchema"].contains("required"), i == 5) << names[i];
    }
    EXPECT_TRUE(tools[0]["inputSchema"]["properties"].empty());
    EXPECT_TRUE(tools[1]["inputSchema"]["properties"].empty());
    // Compared as parsed JSON, so the order of members in the schema is free, but a changed bound,
    // default or word fails.
    EXPECT_EQ(
        tools[2]["inputSchema"]["properties"],
        json::parse(R"({"by":{"type":"string","enum":["memory","cpu"],"description":"Sort by memory (default) or cpu"},
                             "limit":{"type":"integer","minimum":1,"maximum":30,"description":"How many, default 10"}})"));
    EXPECT_EQ(tools[3]["inputSchema"]["properties"],
              json::parse(R"({"need_gb":{"type":"number","description":"Memory the next task needs, in GB"}})"));
    // The upper bound of 24 is what agents are told; a call that asks for more is not refused but
    // gets the most allowed.
    EXPECT_EQ(
        tools[4]["inputSchema"]["properties"],
        json::parse(R"({"hours":{"type":"number","minimum":1,"maximum":24,"description":"How far back, default 6"}})"));
    EXPECT_EQ(tools[5]["inputSchema"], json::parse(R"({"type":"object","required":["id"],"properties":{
                  "id":{"type":"string","description":"The fix id"},
                  "reason":{"type":"string","description":"One short sentence for the person on why you're asking"}}})"));
    // Agents choose a tool by these texts, so they are held word for word. A change in the server
    // needs the same change here.
    const char* descriptions[] = {
        "Why this Mac is slow right now, in plain words, with up to three fixes ranked by how much they free. "
        "Each fix has an id for request_fix.",
        "Full measurements as JSON: memory, swap, pressure, CPU, load, disk, heat, uptime, the biggest apps "
        "(coding agents with their session and helper counts), and Quendle's fixes.",
        "The apps and tools using the most memory or CPU. Coding agents like Claude Code count the MCP and dev "
        "servers they started.",
        "How much memory can be used right now without swapping, and whether a given amount fits, for example "
        "before loading a local model, running a big build or starting containers.",
        "Memory, CPU and swap over the last hours, to see when the slowdown started.",
        "Ask the person to approve one of Quendle's fixes (an id from why_slow or get_status where can_request "
        "is true). Quendle shows them a dialog naming you; nothing happens unless they click allow. Waits up "
        "to two minutes for their answer.",
    };
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(tools[i]["description"], descriptions[i]) << names[i];
}

// A failed tool call is a normal JSON-RPC result with isError set, not an error member, so the
// agent receives the text as the tool's output.
TEST(MCPHandle, ToolCallErrorsAreToolResults) {
    // Takes the params as raw JSON, checks what all these failures share and gives back the
    // message.
    auto text = [](const std::string& params) {
        json r = answer(R"({"id":9,"method":"tools/call","params":)" + params + "}");
        EXPECT_EQ(r["result"]["isError"], true);
        EXPECT_EQ(r["result"]["content"].size(), 1u);
        EXPECT_EQ(r["result"]["content"][0]["type"], "text");
        return r["result"]["content"][0]["text"].get<std::string>();
    };
    EXPECT_EQ(text(R"({"name":"restart"})"), "Unknown tool: restart");
    EXPECT_EQ(text(R"({"name":"Why_Slow"})"), "Unknown tool: Why_Slow");
    EXPECT_EQ(text(R"({"arguments":{}})"), "Unknown tool: ");
    // A missing id, an empty one, a number, and arguments that are not an object all count as no
    // id.
    EXPECT_EQ(text(R"({"name":"request_fix"})"), "Give the id of a fix from why_slow.");
    EXPECT_EQ(text(R"({"name":"request_fix","arguments":{"id":""}})"), "Give the id of a fix from why_slow.");
    EXPECT_EQ(text(R"({"name":"request_fix","arguments":{"id":7}})"), "Give the id of a fix from why_slow.");
    EXPECT_EQ(text(R"({"name":"request_fix","arguments":"docker"})"), "Give the id of a fix from why_slow.");
}

// JSON lets a slash be written as \/ too, and both forms parse to the same value, so only the raw
// text can show which one was used.
TEST(MCPHandle, SlashesAreWrittenPlain) {
    auto text = MCP::handle(R"({"id":"x/y","method":"no/such"})");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(R"("id":"x/y")"), std::string::npos);
    EXPECT_NE(text->find("Method not found: no/such"), std::string::npos);
    EXPECT_EQ(text->find("\\/"), std::string::npos);
}

TEST(MCPHandle, IdsThatAreNeitherStringNumberNorNullGetAnInvalidRequestError) {
    const json invalid = {
        {"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", -32600}, {"message", "Invalid Request"}}}};
    for (const std::string& id : {std::string("true"), std::string("false"), std::string("{}"),
                                  std::string("{\"a\":1}"), std::string("[]"), std::string("[4]")}) {
        EXPECT_EQ(answer(R"({"id":)" + id + R"(,"method":"ping"})"), invalid) << id.substr(0, 20);
        // The id is checked before the method is carried out: even a call of an existing tool gets
        // the error and no tool result.
        EXPECT_EQ(answer(R"({"id":)" + id + R"(,"method":"tools/call","params":{"name":"why_slow"}})"), invalid);
    }
}

TEST(MCPHandle, IdsAreEchoedAsSent) {
    struct Case {
        std::string sent, echoed;
    };
    const Case cases[] = {
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"-0.0", "-0.0"},
        {"1E+2", "1E+2"},
        {"1e400", "1e400"},
        {"0.1000", "0.1000"},
        {"\"a b\\u0041\\\"\"", "\"a b\\u0041\\\"\""},  // strings exactly, escapes and blanks kept
    };
    for (const Case& c : cases) {
        // The blanks around the id belong to the request and not to the id, so they must not
        // appear in the answer.
        auto text = MCP::handle(R"({"jsonrpc":"2.0","id" : )" + c.sent + R"( ,"method":"ping"})");
        ASSERT_TRUE(text) << c.sent;
        EXPECT_EQ(*text, R"({"id":)" + c.echoed + R"(,"jsonrpc":"2.0","result":{}})") << c.sent;
    }
    // The last "id" member counts, as for the parser; a key written with escapes is one too.
    EXPECT_EQ(*MCP::handle(R"({"id":1,"method":"ping","\u0069d":-7.50})"),
              R"({"id":-7.50,"jsonrpc":"2.0","result":{}})");
    // The id inside params comes first but belongs to another object; only a member of the request
    // itself counts.
    EXPECT_EQ(*MCP::handle(R"({"params":{"id":3},"id" : "a" ,"method":"x"})"),
              R"({"error":{"code":-32601,"message":"Method not found: x"},"id":"a","jsonrpc":"2.0"})");
}

TEST(MCPHandle, NumbersBeyondADoubleAreRead) {
    // The largest double is about 1.8e308, so 1e400 is beyond it, and 1e-400 is too small to be
    // told from zero. The long literal is such a number written out in digits, without an
    // exponent.
    for (const char* number :
         {"1e400", "-1e400",
          "1"
          "0000000000000000000000000000000000000000000000000000000000000000000000000000"
          "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "000000000000000000000000000000000000000000000000000000000000000000000000",
          "1e-400"}) {
        // The 2 after the number shows that reading goes on correctly behind it.
        json r = answer(std::string(R"({"id":1,"method":"ping","params":{"x":[)") + number + R"(,2]}})");
        EXPECT_EQ(r, (json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", json::object()}})) << number;
    }
    EXPECT_EQ(answer(R"({"id":1,"method":"ping","params":{"x":1e400,})"), parseError) << "still JSON only";
}

TEST(MCPHandle, ValuesNestedTooDeeplyGetTheParseError) {
    // Opens and closes the same number of arrays, so the text is valid JSON and only its depth can
    // be the reason for an error.
    auto nested = [](int depth) {
        return R"({"id":1,"method":"ping","params":{"x":)" + std::string(depth, '[') + std::string(depth, ']') + "}}";
    };
    // The request object and its params are two levels, so 510 arrays make 512, the deepest that
    // is accepted.
    EXPECT_EQ(answer(nested(510)), (json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", json::object()}}));
    EXPECT_EQ(answer(nested(511)), parseError);  // 513 with the request and its params
    EXPECT_EQ(answer(std::string(1 << 20, '[')), parseError);
    // A short array as id gets "Invalid Request", but this one is too deep to be parsed at all, so
    // the parse error comes first.
    EXPECT_EQ(answer(R"({"id":)" + std::string(200000, '[') + std::string(200000, ']') + R"(,"method":"ping"})"),
              parseError);
    // Brackets inside a string are text, not depth.
    EXPECT_EQ(answer(R"({"id":1,"method":"ping","params":{"x":")" + std::string(2000, '[') + "\"}}")["id"], 1);
}

TEST(MCPServe, OneAnswerPerRequestInOrder) {
    // Three answers are due: the blank lines and the notification are passed over, the carriage
    // return before a line feed does no harm, and the empty array gets the parse error.
    std::string out = serve(
        "\n   \t\n"
        R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
        "\r\n"
        R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
        "\n"
        "[]\n"
        R"({"jsonrpc":"2.0","id":2,"method":"ping"})");  // input ends in the middle of the line
    EXPECT_EQ(out, R"({"id":1,"jsonrpc":"2.0","result":{}})"
                   "\n"
                   R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"
                   "\n"
                   R"({"id":2,"jsonrpc":"2.0","result":{}})"
                   "\n");
}

TEST(MCPServe, LinesBeyondTheBoundGetTheParseErrorAndTheNextIsAnswered) {
    const std::string pong = R"({"id":2,"jsonrpc":"2.0","result":{}})"
                             "\n";
    const std::string parse = R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"
                              "\n";
    const std::string next = R"({"id":2,"method":"ping"})"
                             "\n";
    // A ping padded to `size` bytes in all.
    auto ping = [](std::size_t size) {
        // Head and tail close the string and both objects around the padding. The size must be at
        // least their two lengths together, or the unsigned subtraction wraps to a huge count.
        const std::string head = R"({"id":1,"method":"ping","params":{"pad":")", tail = "\"}}";
        return head + std::string(size - head.size() - tail.size(), 'a') + tail;
    };
    const std::string answered = R"({"id":1,"jsonrpc":"2.0","result":{}})"
                                 "\n";
    struct Case {
        const char* what;
        std::string input, output;
    };
    // The bound counts the bytes before the line feed, a carriage return included, which is why
    // that ping is one byte shorter. A line over it gets a single error however long it is: three
    // times the bound in brackets gives one. A long line of blanks is still a blank line and gets
    // nothing, but one bracket after the blanks makes it an error, so the bytes past the bound
    // still matter.
    const Case cases[] = {
        {"at the bound", ping(MCP::kLineLimit) + "\n" + next, answered + pong},
        {"at the bound, with a carriage return", ping(MCP::kLineLimit - 1) + "\r\n" + next, answered + pong},
        {"one byte over", ping(MCP::kLineLimit + 1) + "\n" + next, parse + pong},
        {"a request holding a long string", ping(10 * MCP::kLineLimit) + "\n" + next, parse + pong},
        {"brackets", std::string(3 * MCP::kLineLimit, '[') + "\n" + next, parse + pong},
        {"blanks", std::string(MCP::kLineLimit + 10, ' ') + "\n" + next, pong},
        {"blanks, then a bracket", std::string(MCP::kLineLimit + 10, '\t') + "[\n" + next, parse + pong},
        {"the last line, with no line feed", next + std::string(2 * MCP::kLineLimit, '{'), pong + parse},
        {"then short lines only", ping(MCP::kLineLimit + 1) + "\n\n" + next + next, parse + pong + pong},
    };
    // Compares the whole output, so an extra answer fails as surely as a missing one.
    for (const Case& c : cases) EXPECT_EQ(serve(c.input), c.output) << c.what;
}

TEST(MCPServe, ANonBlockingInputIsWaitedFor) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    // A read from an empty non-blocking pipe fails at once with EAGAIN; the server must take that
    // as "not yet" and not as the end of input.
    ASSERT_EQ(fcntl(in[0], F_SETFL, O_NONBLOCK), 0);
    // The request is written only when the server already waits, so the empty pipe is really met.
    serveUntilWaiting(in[0], out[1], [&] {
        const std::string ping = R"({"id":1,"method":"ping"})"
                                 "\n";
        EXPECT_EQ(write(in[1], ping.data(), ping.size()), static_cast<ssize_t>(ping.size()));
        close(in[1]);
    });
    // Without this readToEnd would wait for good, since this process still holds a write end.
    close(out[1]);
    EXPECT_EQ(readToEnd(out[0]), R"({"id":1,"jsonrpc":"2.0","result":{}})"
                                 "\n");
    close(in[0]);
    close(out[0]);
}

TEST(MCPServe, ANonBlockingOutputWithASlowReaderGetsEveryAnswerWhole) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    // Makes the pipe as small as a page, so that three tool lists don't fit and the server meets a
    // full pipe.
    ASSERT_GT(fcntl(out[1], F_SETPIPE_SZ, 4096), 0);
    ASSERT_EQ(fcntl(out[1], F_SETFL, O_NONBLOCK), 0);
    std::string requests;
    for (int id = 1; id <= 3; ++id)
        requests += R"({"id":)" + std::to_string(id) +
                    R"(,"method":"tools/list"})"
                    "\n";
    // The requests are short enough for the input pipe to hold them all before the server runs.
    ASSERT_EQ(write(in[1], requests.data(), requests.size()), static_cast<ssize_t>(requests.size()));
    close(in[1]);
    std::string output;
    // Declared out here because the thread is started inside the callback but must live on after
    // it.
    std::thread reader;
    // The reader starts only once the server has filled the pipe and waits.
    serveUntilWaiting(in[0], out[1], [&] { reader = std::thread([&] { output = readToEnd(out[0]); }); });
    // The server has ended by now, so closing the last write end lets the reader finish what is
    // left and stop.
    close(out[1]);
    reader.join();
    std::size_t lines = 0;
    // Counts only lines that end in a line feed; an answer cut short would either fail to parse or
    // be missing from the count.
    for (std::size_t start = 0, nl; (nl = output.find('\n', start)) != std::string::npos; start = nl + 1, ++lines) {
        json r = json::parse(output.substr(start, nl - start));
        EXPECT_EQ(r["id"], lines + 1);
        EXPECT_EQ(r["result"]["tools"].size(), 6u);
    }
    EXPECT_EQ(lines, 3u);
    // Shows that the answers were more than the capacity asked for.
    EXPECT_GT(output.size(), 4096u);
    close(in[0]);
    close(out[0]);
}

TEST(MCPServe, EmptyInputWritesNothing) {
    EXPECT_EQ(serve(""), "");
    // The last line has only a tab and no line feed, and is passed over like the others.
    EXPECT_EQ(serve("\n\n \n\t"), "");
}
