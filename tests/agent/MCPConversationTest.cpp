/*
 * Runs the quendle program as a child process, as an MCP server fed a whole conversation on
 * standard input and as a command line tool, and compares exit status, error output and answers
 * with fixed texts or with values built in the test process. The MCP tests join their requests
 * into one input and find an answer by its position, so a request answered twice or not at all
 * would shift those after it. Runs with --demo have fixed figures; the last test reads the real
 * machine and can check only the form of the answers.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Corvane/AIPrompt.h"
#include "Corvane/History.h"
#include "Corvane/MachineInfo.h"
#include "Corvane/Rules.h"
#include "Corvane/platform/Platform.h"
#include "Quendle/core/agent/AgentData.h"
#include "Quendle/core/Demo.h"
#include "Quendle/core/HistoryFile.h"
#include "Support.h"
#include "tests/support/Process.h"

using nlohmann::json;

namespace {

// A line feed ends a line and does not open a new one: "a\nb\n" and "a\nb" both give two entries,
// and an empty text gives none. A blank line in the middle stays as an empty entry, so a stray one
// in the output changes the count.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

// The arguments go in as raw JSON text, so a test can send 1e400 or 2.0 exactly as written.
// Nothing is escaped, and the line feed at the end completes the request.
std::string call(int id, const std::string& tool, const std::string& arguments) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" + tool +
           R"(","arguments":)" + arguments + "}}\n";
}

// The text of a tool result.
std::string text(const std::string& response) {
    json r = json::parse(response);
    EXPECT_EQ(r["result"]["content"].size(), 1u);
    // An answer without a result reads as null here, and turning null into a string throws, which
    // fails the test.
    return r["result"]["content"][0]["text"];
}

}  // namespace

TEST(MCPConversation, BadInputNeverStopsTheServer) {
    const std::string big(10 * 1024 * 1024, '{');
    // Ten lines go in and seven answers come out: the two blank lines and the notification get
    // none. The bytes C3 28 are not valid UTF-8, because C3 must be followed by a continuation
    // byte.
    const std::string input = std::string("\n \t \n") +             // blank lines: nothing
                              "{\"jsonrpc\":\"2.0\",\"id\":1,\n" +  // invalid JSON
                              "[{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}]\n" + big + "\n" +
                              "{\"id\":3,\"method\":\"ping\",\"params\":{\"x\":\"\xc3\x28\"}}\n" +
                              "{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"resources/list\"}\n" +
                              "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/cancelled\"}\n" +
                              call(5, "top_apps", R"({"limit":"5","by":7})") +
                              R"({"jsonrpc":"2.0","id":6,"method":"ping"})";  // input ends mid-line
    auto r = TestSupport::runQuendle({"mcp", "--demo"}, TestSupport::Run().withInput(input));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    auto out = lines(r.out);
    // The indexes below need seven entries, so a wrong count ends the test here. The printed
    // output is cut because a failure could echo the huge line.
    ASSERT_EQ(out.size(), 7u) << r.out.substr(0, 2000);
    const std::string parseError = R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})";
    // The id is null even for the lines that carry the ids 2 and 3.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], parseError) << i;
    EXPECT_EQ(out[4],
              R"({"error":{"code":-32601,"message":"Method not found: resources/list"},"id":4,"jsonrpc":"2.0"})");
    // The demo has eight apps, fewer than the default limit of ten, so eight rows means all of
    // them; "5" read as a number would have given five.
    EXPECT_EQ(json::parse(text(out[5])).size(), 8u) << "a limit that is a string is the default";
    EXPECT_EQ(out[6], R"({"id":6,"jsonrpc":"2.0","result":{}})");
}

// A boolean, an object and an array are refused with the id null, while the string on the last
// line is answered normally, so a refusal does not end the conversation.
TEST(MCPConversation, IdsOfAnotherTypeAreInvalidRequests) {
    const std::string input = R"({"jsonrpc":"2.0","id":true,"method":"ping"})"
                              "\n"
                              R"({"jsonrpc":"2.0","id":{"n":1},"method":"tools/list"})"
                              "\n"
                              R"({"jsonrpc":"2.0","id":[2],"method":"ping"})"
                              "\n"
                              R"({"jsonrpc":"2.0","id":"s","method":"ping"})"
                              "\n";
    auto r = TestSupport::runQuendle({"mcp", "--demo"}, TestSupport::Run().withInput(input));
    EXPECT_EQ(r.status, 0);
    auto out = lines(r.out);
    ASSERT_EQ(out.size(), 4u) << r.out;
    const std::string invalid = R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], invalid) << i;
    EXPECT_EQ(out[3], R"({"id":"s","jsonrpc":"2.0","result":{}})");
}

TEST(MCPConversation, ToolArgumentsAndTheirBounds) {
    // Declared first, so that XDG_DATA_HOME already names the temporary folder when the history
    // file's path is asked for, and is put back only after the child has ended.
    AgentTest::TempDataHome home;
    // History points 0.5, 3, 12 and 30 hours old.
    std::vector<Corvane::HistoryPoint> points;
    // Oldest first. The ages decide the bucket counts below: the default of 6 hours reaches the
    // points at 0.5 and 3, giving two; the most allowed, 24, adds the one at 12, giving three, and
    // the point at 30 stays out even for 48 or 1e400. A request for 0.25 hours is raised to 1, or
    // it would miss the point at 0.5.
    for (double hoursAgo : {30.0, 12.0, 3.0, 0.5})
        points.push_back({Corvane::now() - hoursAgo * 3600, 0.5, 0.25, 0, 0, 0, std::nullopt});
    Corvane::Platform::writeFileAtomically(Quendle::HistoryFile::url(), *Corvane::History(points).encode(), 0644);

    // One call and the check on its answer; the check gets the text of the result and its isError
    // flag.
    struct Case {
        std::string tool, arguments;
        std::function<void(const std::string& text, bool isError)> check;
    };
    // The check runs long after this helper has returned, so it holds its own copy of n; the
    // helpers below do the same.
    auto rows = [](std::size_t n) {
        return [n](const std::string& t, bool) { EXPECT_EQ(json::parse(t).size(), n) << t; };
    };
    auto firstRow = [](const std::string& name) {
        return [name](const std::string& t, bool) { EXPECT_EQ(json::parse(t)[0]["name"], name); };
    };
    // The text holds one line more than it has buckets.
    auto buckets = [](std::size_t n) {
        return [n](const std::string& t, bool e) {
            EXPECT_FALSE(e);
            EXPECT_EQ(lines(t).size(), n + 1) << t;
        };
    };
    // Filled by the check of the first headroom case and read by the one after it, so those two
    // cases must keep their order.
    std::string headroom8;
    auto sameAs8 = [&](const std::string& t, bool) { EXPECT_EQ(t, headroom8); };
    auto error = [](const std::string& expected) {
        return [expected](const std::string& t, bool e) {
            EXPECT_EQ(t, expected);
            EXPECT_TRUE(e);
        };
    };
    // A whole number outside the range is brought into it: 0 and -4 give one row, 100 gives all
    // eight. 2.0 counts as 2, but 2.5 is not rounded and falls back to the default.
    // 18446744073709551615 must stay large: wrapped to a signed -1 it would give one row. The
    // order "CPU" is not "cpu", so it sorts by memory, with Google Chrome first.
    const Case cases[] = {
        {"top_apps", "{}", rows(8)},
        {"top_apps", R"({"limit":0})", rows(1)},
        {"top_apps", R"({"limit":-4})", rows(1)},
        {"top_apps", R"({"limit":2.0})", rows(2)},
        {"top_apps", R"({"limit":2.5})", rows(8)},
        {"top_apps", R"({"limit":100})", rows(8)},
        {"top_apps", R"({"limit":18446744073709551615})", rows(8)},
        {"top_apps", R"({"by":"cpu"})", firstRow("Photos analysis")},
        {"top_apps", R"({"by":"CPU"})", firstRow("Google Chrome")},
        {"headroom", R"({"need_gb":8})",
         [&](const std::string& t, bool e) {
             headroom8 = t;
             EXPECT_FALSE(e);
             EXPECT_NE(t.find(" 8 GB doesn't fit now."), std::string::npos) << t;
         }},
        {"headroom", R"({"need_gb":8.0})", sameAs8},
        {"headroom", R"({"need_gb":"8"})",
         [](const std::string& t, bool) { EXPECT_EQ(t.find("8 GB"), std::string::npos) << t; }},
        {"headroom", R"({"need_gb":-3})",
         [](const std::string& t, bool) { EXPECT_EQ(t.find("fit"), std::string::npos) << t; }},
        {"headroom", R"({"need_gb":1e400})",
         [](const std::string& t, bool e) {
             // A number beyond the range of a double still counts as an amount, one that is too
             // large, and not as an argument left out.
             EXPECT_FALSE(e);
             EXPECT_NE(t.find(" doesn't fit, even after Quendle's fixes."), std::string::npos) << t;
         }},
        {"history", "{}", buckets(2)},
        {"history", R"({"hours":1e400})", buckets(3)},
        {"history", R"({"hours":-1e400})", buckets(1)},
        {"history", R"({"hours":0.25})", buckets(1)},
        {"history", R"({"hours":48})", buckets(3)},
        {"history", R"({"hours":"48"})", buckets(2)},
        {"request_fix", "{}", error("Give the id of a fix from why_slow.")},
        {"request_fix", R"({"id":""})", error("Give the id of a fix from why_slow.")},
        {"restart", "{}", error("Unknown tool: restart")},
    };
    // The id of each request is its index in the table, which ties answer i to case i. One server
    // process answers them all.
    std::string input;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        input += call(static_cast<int>(i), cases[i].tool, cases[i].arguments);
    auto r = TestSupport::runQuendle({"mcp", "--demo"}, TestSupport::Run().withInput(input));
    EXPECT_EQ(r.status, 0);
    auto out = lines(r.out);
    ASSERT_EQ(out.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The checks are shared lambdas, so a failure inside one would not show which case it
        // belongs to without this.
        SCOPED_TRACE(cases[i].tool + " " + cases[i].arguments);
        json response = json::parse(out[i]);
        EXPECT_EQ(response["id"], i);
        cases[i].check(text(out[i]), response["result"]["isError"]);
    }
}

TEST(MCPConversation, CommandLineAnswersFromTheDemo) {
    auto why = TestSupport::runQuendle({"why", "--demo"});
    EXPECT_EQ(why.status, 0);
    EXPECT_EQ(why.err, "");
    EXPECT_EQ(lines(why.out)[0], "Out of memory. Google Chrome and Slack are the cause.");
    EXPECT_EQ(why.out.back(), '\n');

    // The answers are exactly the built texts: the report with nothing added, the JSON with one line feed.
    const Corvane::Snapshot& demo = Quendle::Demo::snapshot();
    // Built in this process from the same demo data that the child uses, so the expected texts
    // follow any change to the rules.
    const Corvane::Diagnosis diagnosis = Corvane::Rules::diagnose(demo);
    namespace Data = Quendle::AgentData;
    auto report = TestSupport::runQuendle({"status", "--demo"});
    EXPECT_EQ(report.out.rfind("Summary: Out of memory.", 0), 0u) << report.out;
    EXPECT_EQ(report.out, Corvane::AIPrompt::report(demo, diagnosis, Corvane::MachineInfo::current()));
    EXPECT_EQ(TestSupport::runQuendle({"status", "--demo", "--json"}).out,
              Data::json(Data::status(demo, diagnosis)) + "\n");
    // Without options the command sorts by memory and shows up to ten rows.
    EXPECT_EQ(TestSupport::runQuendle({"top", "--demo"}).out, Data::json(Data::top(demo, false, 10)) + "\n");
    // An option that merely starts with a known one is passed over, so this prints the plain
    // report; a stray word before --json does not hide it either.
    auto plain = TestSupport::runQuendle({"status", "--demo", "--jsonx"});
    EXPECT_EQ(plain.out, report.out);
    auto status = TestSupport::runQuendle({"status", "--demo", "extra", "--json"});
    EXPECT_EQ(json::parse(status.out)["health"], "struggling");
    // The JSON is indented by two spaces, unlike the one-line answers of the server.
    EXPECT_EQ(status.out.substr(0, 4), "{\n  ");

    auto top = TestSupport::runQuendle({"top", "--demo"});
    EXPECT_EQ(json::parse(top.out)[0]["name"], "Google Chrome");
    auto topCPU = TestSupport::runQuendle({"top", "--demo", "--cpu"});
    EXPECT_EQ(json::parse(topCPU.out)[0]["name"], "Photos analysis");

    const std::string first = "About 4.3 GB of memory is available without swapping, of 16 GB. Pressure is high.";
    // "lots" and "nan" count as no amount, and of two numbers the first is used. The 8.2 GB agrees
    // with the two quits named: 6.3 plus 1.9.
    const std::pair<std::vector<std::string>, std::string> headroom[] = {
        {{"headroom", "--demo"}, first + " Quendle's fixes would free about 8.2 GB more.\n"},
        {{"headroom", "lots", "--demo"}, first + " Quendle's fixes would free about 8.2 GB more.\n"},
        {{"headroom", "8", "9", "--demo"},
         first + " 8 GB doesn't fit now. It would after: Quit Google Chrome (6.3 GB), Quit Slack (1.9 GB).\n"},
        {{"headroom", "nan", "--demo"}, first + " Quendle's fixes would free about 8.2 GB more.\n"},
    };
    for (const auto& [args, expected] : headroom) {
        auto r = TestSupport::runQuendle(args);
        EXPECT_EQ(r.out, expected) << args[1];
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
    }
}

// The figures differ from one machine and moment to the next, so only the form, the fixed openings
// and plain lower bounds are checked.
TEST(MCPConversation, CommandLineMeasuresThisMachine) {
    // Each command takes its own fresh measurement of this machine.
    auto why = TestSupport::runQuendle({"why"});
    EXPECT_FALSE(why.out.empty());
    auto status = TestSupport::runQuendle({"status"});
    EXPECT_EQ(status.out.rfind("Summary: ", 0), 0u) << status.out;
    auto json = TestSupport::runQuendle({"status", "--json"});
    // The variable json hides the type of that name, but a name before :: is looked up among types
    // and namespaces only, so json::parse still finds the library.
    auto object = json::parse(json.out);
    EXPECT_GT(object["memory"]["total_gb"].get<double>(), 0);
    EXPECT_GE(object["cpu"]["cores"].get<int>(), 1);
    auto top = TestSupport::runQuendle({"top", "--cpu"});
    EXPECT_TRUE(json::parse(top.out).is_array());
    auto headroom = TestSupport::runQuendle({"headroom", "8"});
    EXPECT_EQ(headroom.out.rfind("About ", 0), 0u);
    // The amount is named whether it fits or not, so this holds on a machine of any size.
    EXPECT_NE(headroom.out.find(" 8 GB "), std::string::npos) << headroom.out;
    for (const auto* r : {&why, &status, &json, &top, &headroom}) {
        EXPECT_EQ(r->status, 0);
        EXPECT_EQ(r->err, "");
    }
}
