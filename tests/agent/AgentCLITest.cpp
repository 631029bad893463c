/*
 * Runs the built executable as a separate process and checks what its command line prints, on
 * which stream and with which exit status. It covers which first words count as commands, the help
 * text, and the MCP server reading requests from its input until that ends. Two functions of
 * AgentCLI, the list of commands and the parser for the headroom amount, are called directly
 * instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "Quendle/core/agent/AgentCLI.h"
#include "Support.h"
#include "tests/support/Process.h"

namespace CLI = Quendle::AgentCLI;

TEST(AgentCLI, CommandWords) {
    EXPECT_EQ(CLI::commands(), (std::set<std::string>{"mcp", "status", "why", "top", "headroom", "help", "--help"}));
    // A copy of the executable without the app's library beside it: a process that would become
    // the app says so and ends with status 1, a command answers and ends with 0.
    AgentTest::TempDataHome folder;
    // Resolved through links, so that its parent is the folder where the libraries really are.
    const std::filesystem::path built = std::filesystem::canonical(QUENDLE_BINARY);
    const std::filesystem::path copy = std::filesystem::path(folder.path()) / "quendle";
    std::filesystem::copy_file(built, copy);
    // Linked beside the copy so that it can find them there; the app's own library is left out on
    // purpose.
    for (const char* library : {"libquendlecore.so", "libcorvane.so"})
        std::filesystem::create_symlink(built.parent_path() / library, copy.parent_path() / library);
    // If that library were present, the cases that are not commands could open the real app and
    // not fail as expected.
    ASSERT_FALSE(std::filesystem::exists(copy.parent_path() / "libquendleapp.so"));

    struct Case {
        std::vector<std::string> args;
        bool command;
    };
    const Case cases[] = {
        {{"help"}, true},
        {{"--help", "x"}, true},
        {{"why", "--demo"}, true},
        {{"status", "--demo"}, true},
        {{"top", "--demo", "--cpu"}, true},
        {{"headroom", "--demo", "8"}, true},
        {{"mcp"}, true},
        // Only the first argument is looked at, and only exact words count.
        {{}, false},
        {{"STATUS"}, false},
        {{"--demo", "status"}, false},
        {{"status "}, false},
        {{"quendle://fix?id=x"}, false},
        {{"x", "why"}, false},
        {{""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        auto r = TestSupport::run(copy.string(), c.args);
        if (c.command) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            // Both sides are true or both false: "mcp" must print nothing, and the other commands
            // must print something.
            EXPECT_EQ(r.out.empty(), c.args[0] == "mcp") << r.out;  // mcp: no input, no answer
        } else {
            EXPECT_EQ(r.status, 1);
            // Only the start is compared, since the rest gives a reason that may vary.
            EXPECT_EQ(r.err.rfind("Quendle can't start its window: ", 0), 0u) << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
}

TEST(AgentCLI, HelpNamesThisExecutable) {
    // The help prints the resolved path of the executable, so the expected text has to resolve it
    // as well.
    const std::string self = std::filesystem::canonical(QUENDLE_BINARY).string();
    const std::string expected =
        "Quendle for agents. Reads this Mac only and never goes online.\n"
        "\n"
        "  Quendle status [--json]   What's using memory and CPU, and what Quendle suggests\n"
        "  Quendle why               Why the Mac is slow, in a few lines\n"
        "  Quendle top [--cpu]       The biggest apps, as JSON\n"
        "  Quendle headroom [GB]     How much memory is free to use, and whether GB fits\n"
        "  Quendle mcp               Run as an MCP server over stdio\n"
        "\n"
        "Add it to Claude Code:  claude mcp add quendle -- \"" +
        self +
        "\" mcp\n"
        "Add it to Codex:        codex mcp add quendle -- \"" +
        self + "\" mcp";
    for (const char* word : {"help", "--help"}) {
        // Words after the command are ignored, even one that another command takes as an option.
        auto r = TestSupport::runQuendle({word, "--json", "extra"});
        EXPECT_EQ(r.out, expected + "\n") << word;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(AgentCLI, MCPEndsWithItsInput) {
    // The second request is cut off and has no newline. The end of input still ends that line, so
    // it gets a parse error, with a null id because none could be read.
    auto r = TestSupport::runQuendle({"mcp"},
                                     TestSupport::Run().withInput("{\"id\":1,\"method\":\"ping\"}\n{\"id\":2,\"meth"));
    EXPECT_EQ(r.out,
              "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n"
              "{\"error\":{\"code\":-32700,\"message\":\"Parse error\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // No input at all is a normal end, not an error.
    r = TestSupport::runQuendle({"mcp"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
}

// The built server names the project's version, which the build gives it (not a test's setting).
TEST(AgentCLI, MCPNamesTheProjectVersion) {
    auto r = TestSupport::runQuendle(
        {"mcp"}, TestSupport::Run().withInput(
                     R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"
                     "\n"));
    ASSERT_EQ(r.status, 0) << r.err;
    // With false as the last argument, bad JSON gives a discarded value and no exception, so the
    // next check can show the output.
    const auto answer = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << r.out;
    EXPECT_EQ(answer["result"]["serverInfo"]["version"], std::string(QUENDLE_PROJECT_VERSION));
    // Two empty strings would pass the comparison above, so an empty version is ruled out
    // separately.
    EXPECT_NE(std::string(QUENDLE_PROJECT_VERSION), "");
}

TEST(AgentCLI, HeadroomAmounts) {
    // The whole text has to be a number: a blank on either side, a unit or a decimal comma makes
    // it no amount. -1 is still parsed; it is the headroom answer that treats a negative amount as
    // none given.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"8", 8.0},           {"2.5", 2.5},          {"1e3", 1000.0},       {"-1", -1.0},
        {"0", 0.0},           {"abc", std::nullopt}, {"", std::nullopt},    {" 8", std::nullopt},
        {"8 ", std::nullopt}, {"8GB", std::nullopt}, {"8,5", std::nullopt},
    };
    for (const auto& [text, amount] : cases) EXPECT_EQ(CLI::parseAmount(text), amount) << text;
    // Infinity is accepted as a number here, and the headroom answer then caps it.
    auto inf = CLI::parseAmount("inf");
    ASSERT_TRUE(inf);
    EXPECT_TRUE(std::isinf(*inf));
}
