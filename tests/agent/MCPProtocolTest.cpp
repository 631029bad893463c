#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "Quendle/agent/MCPServer.h"

using nlohmann::json;
namespace MCP = Quendle::MCPServer;

namespace {

json answer(const std::string& line) {
    auto text = MCP::handle(line);
    if (!text) return nullptr;
    EXPECT_EQ(text->find('\n'), std::string::npos) << "a response is one line";
    return json::parse(*text);
}

const json parseError = {{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", -32700}, {"message", "Parse error"}}}};

// The reader loop on a pipe pair: feeds `input`, closes it, gives everything written.
std::string serve(const std::string& input) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    std::thread writer([&] {
        std::size_t done = 0;
        while (done < input.size()) {
            ssize_t n = write(in[1], input.data() + done, input.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        close(in[1]);
    });
    std::string output;
    std::thread reader([&] {
        char buf[65536];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof buf)) > 0) output.append(buf, static_cast<std::size_t>(n));
    });
    MCP::serve(in[0], out[1]);
    close(out[1]);
    writer.join();
    reader.join();
    close(in[0]);
    close(out[0]);
    return output;
}

}  // namespace

TEST(MCPHandle, MalformedLinesGetTheParseError) {
    for (const std::string& line : std::vector<std::string>{"[1,2]", "42", "\"text\"", "null", "{\"id\":1,", "{'id':1}", "\xff\xfe{}",
                             "{\"id\":1,\"method\":\"ping\",\"x\":\"\xc3\x28\"}", std::string("{\"id\":1}\0", 9)}) {
        EXPECT_EQ(answer(line), parseError) << line;
    }
}

TEST(MCPHandle, NotificationsGetNoAnswer) {
    EXPECT_FALSE(MCP::handle(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
    EXPECT_FALSE(MCP::handle(R"({"jsonrpc":"2.0","method":"no/such/method","params":{}})"));
    EXPECT_FALSE(MCP::handle(R"({})"));
}

TEST(MCPHandle, IdsAreEchoedUnchanged) {
    for (const char* id : {"null", "7", "-3", "2.5", "\"abc\"", "\"a/b\"", "[1,{\"x\":2}]", "{\"k\":true}", "false"}) {
        json r = answer(std::string(R"({"jsonrpc":"2.0","method":"ping","id":)") + id + "}");
        EXPECT_EQ(r, (json{{"jsonrpc", "2.0"}, {"id", json::parse(id)}, {"result", json::object()}})) << id;
    }
}

TEST(MCPHandle, UnknownAndMissingMethods) {
    EXPECT_EQ(answer(R"({"id":1,"method":"resources/list"})")["error"],
              (json{{"code", -32601}, {"message", "Method not found: resources/list"}}));
    EXPECT_EQ(answer(R"({"id":1,"method":"Ping"})")["error"]["message"], "Method not found: Ping");
    EXPECT_EQ(answer(R"({"id":1})")["error"]["message"], "Method not found: ");
    EXPECT_EQ(answer(R"({"id":1,"method":7})")["error"]["message"], "Method not found: ");
}

TEST(MCPHandle, InitializeEchoesTheVersionAndNamesTheClient) {
    MCP::clientName = "An AI agent";
    json r = answer(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})");
    EXPECT_EQ(r["result"]["protocolVersion"], "2024-11-05");
    EXPECT_EQ(r["result"]["capabilities"], (json{{"tools", {{"listChanged", false}}}}));
    EXPECT_EQ(r["result"]["serverInfo"]["name"], "Quendle");
    EXPECT_TRUE(r["result"]["serverInfo"]["version"].is_string());
    EXPECT_EQ(r["result"]["instructions"], MCP::instructions);
    EXPECT_EQ(r["result"].size(), 4u);
    EXPECT_EQ(MCP::clientName, "An AI agent") << "no clientInfo leaves the name";

    r = answer(R"({"id":1,"method":"initialize","params":{"protocolVersion":3,"clientInfo":{"name":"codex-mcp-client"}}})");
    EXPECT_EQ(r["result"]["protocolVersion"], "2025-06-18");
    EXPECT_EQ(MCP::clientName, "Codex");
    answer(R"({"id":2,"method":"initialize","params":{"clientInfo":{"name":42}}})");
    EXPECT_EQ(MCP::clientName, "Codex");
    answer(R"({"id":3,"method":"initialize","params":"zed"})");
    EXPECT_EQ(MCP::clientName, "Codex");
    MCP::clientName = "An AI agent";
}

TEST(MCPHandle, InstructionsText) {
    EXPECT_STREQ(MCP::instructions,
                 "Quendle measures why this Mac is slow: memory, swap, CPU, disk, heat, and which apps cause it. "
                 "Call why_slow or get_status before heavy work, or when builds, tests or the person say things are "
                 "slow. Use headroom before loading a large model or starting big builds. request_fix asks the "
                 "person to approve a fix in Quendle; it never acts without them.");
}

TEST(MCPHandle, PrettyClientNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"claude-code", "Claude Code"}, {"Claude Code", "Claude Code"}, {"Claude Desktop", "Claude"},
        {"codex-mcp-client", "Codex"},  {"Cursor", "Cursor"},           {"openai-mcp", "ChatGPT"},
        {"ChatGPT", "ChatGPT"},         {"gemini-cli", "Gemini"},       {"zed", "zed"},
        {"My Editor", "My Editor"},     {"", ""},
        {std::string(40, 'x'), std::string(40, 'x')}, {std::string(41, 'x'), "An AI agent"},
        // 40 user-perceived characters, each a letter and a combining accent, are still 40
        {[] { std::string s; for (int i = 0; i < 40; ++i) s += "e\xcc\x81"; return s; }(),
         [] { std::string s; for (int i = 0; i < 40; ++i) s += "e\xcc\x81"; return s; }()},
        {"GEMINI \xc3\x89" "dition", "Gemini"},
        // 40 characters of two bytes each are still 40 characters
        {[] { std::string s; for (int i = 0; i < 40; ++i) s += "\xc3\xa9"; return s; }(),
         [] { std::string s; for (int i = 0; i < 40; ++i) s += "\xc3\xa9"; return s; }()},
    };
    for (const auto& [name, display] : cases) EXPECT_EQ(MCP::prettyClient(name), display) << name;
}

TEST(MCPHandle, ToolsListHasTheSixTools) {
    json tools = answer(R"({"id":1,"method":"tools/list"})")["result"]["tools"];
    ASSERT_EQ(tools.size(), 6u);
    const char* names[] = {"why_slow", "get_status", "top_apps", "headroom", "history", "request_fix"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(tools[i]["name"], names[i]);
        EXPECT_EQ(tools[i].size(), 3u) << names[i];
        EXPECT_TRUE(tools[i]["description"].is_string());
        EXPECT_EQ(tools[i]["inputSchema"]["type"], "object");
        EXPECT_TRUE(tools[i]["inputSchema"]["properties"].is_object());
        EXPECT_EQ(tools[i]["inputSchema"].contains("required"), i == 5) << names[i];
    }
    EXPECT_TRUE(tools[0]["inputSchema"]["properties"].empty());
    EXPECT_TRUE(tools[1]["inputSchema"]["properties"].empty());
    EXPECT_EQ(tools[2]["inputSchema"]["properties"],
              json::parse(R"({"by":{"type":"string","enum":["memory","cpu"],"description":"Sort by memory (default) or cpu"},
                             "limit":{"type":"integer","minimum":1,"maximum":30,"description":"How many, default 10"}})"));
    EXPECT_EQ(tools[3]["inputSchema"]["properties"],
              json::parse(R"({"need_gb":{"type":"number","description":"Memory the next task needs, in GB"}})"));
    EXPECT_EQ(tools[4]["inputSchema"]["properties"],
              json::parse(R"({"hours":{"type":"number","minimum":1,"maximum":24,"description":"How far back, default 6"}})"));
    EXPECT_EQ(tools[5]["inputSchema"],
              json::parse(R"({"type":"object","required":["id"],"properties":{
                  "id":{"type":"string","description":"The fix id"},
                  "reason":{"type":"string","description":"One short sentence for the person on why you're asking"}}})"));
    EXPECT_EQ(tools[0]["description"],
              "Why this Mac is slow right now, in plain words, with up to three fixes ranked by how much they free. "
              "Each fix has an id for request_fix.");
    EXPECT_EQ(tools[5]["description"],
              "Ask the person to approve one of Quendle's fixes (an id from why_slow or get_status where can_request "
              "is true). Quendle shows them a dialog naming you; nothing happens unless they click allow. Waits up "
              "to two minutes for their answer.");
}

TEST(MCPHandle, ToolCallErrorsAreToolResults) {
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
    EXPECT_EQ(text(R"({"name":"request_fix"})"), "Give the id of a fix from why_slow.");
    EXPECT_EQ(text(R"({"name":"request_fix","arguments":{"id":""}})"), "Give the id of a fix from why_slow.");
    EXPECT_EQ(text(R"({"name":"request_fix","arguments":{"id":7}})"), "Give the id of a fix from why_slow.");
    EXPECT_EQ(text(R"({"name":"request_fix","arguments":"docker"})"), "Give the id of a fix from why_slow.");
}

TEST(MCPHandle, SlashesAreWrittenPlain) {
    auto text = MCP::handle(R"({"id":"x/y","method":"no/such"})");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(R"("id":"x/y")"), std::string::npos);
    EXPECT_NE(text->find("Method not found: no/such"), std::string::npos);
    EXPECT_EQ(text->find("\\/"), std::string::npos);
}

TEST(MCPHandle, DeeplyNestedIdDoesNotCrash) {
    const std::size_t depth = 200000;
    std::string line = R"({"id":)" + std::string(depth, '[') + std::string(depth, ']') + R"(,"method":"ping"})";
    EXPECT_EQ(MCP::handle(line), std::optional<std::string>("{}"));
}

TEST(MCPServe, OneAnswerPerRequestInOrder) {
    std::string out = serve(
        "\n   \t\n"
        R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\r\n"
        R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n"
        "[]\n"
        R"({"jsonrpc":"2.0","id":2,"method":"ping"})");  // input ends in the middle of the line
    EXPECT_EQ(out,
              R"({"id":1,"jsonrpc":"2.0","result":{}})" "\n"
              R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})" "\n"
              R"({"id":2,"jsonrpc":"2.0","result":{}})" "\n");
}

TEST(MCPServe, HugeLinesAreReadWhole) {
    std::string pad(10 * 1024 * 1024, 'a');
    std::string out = serve(R"({"id":1,"method":"ping","params":{"pad":")" + pad + "\"}}\n" + pad + "\n" +
                            R"({"id":2,"method":"ping"})" "\n");
    EXPECT_EQ(out,
              R"({"id":1,"jsonrpc":"2.0","result":{}})" "\n"
              R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})" "\n"
              R"({"id":2,"jsonrpc":"2.0","result":{}})" "\n");
}

TEST(MCPServe, EmptyInputWritesNothing) {
    EXPECT_EQ(serve(""), "");
    EXPECT_EQ(serve("\n\n \n\t"), "");
}
