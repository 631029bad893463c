/*
 * Answers one command word from the command line and ends the process, or returns so that the
 * process can go on as the app. runIfAsked tests argv[1] against commands() and hands the word to
 * the MCP server's loop or to run. Apart from the help words, run takes one measurement and prints
 * the answer that AgentData or AIPrompt builds from it.
 */
#include "Quendle/core/agent/AgentCLI.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Corvane/AIPrompt.h"
#include "Corvane/MachineInfo.h"
#include "Corvane/platform/Platform.h"
#include "Quendle/core/agent/AgentData.h"
#include "Quendle/core/agent/MCPServer.h"

namespace Quendle::AgentCLI {

namespace {

void print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

std::string executable() {
    return Corvane::Platform::executablePath().value_or("/Applications/Quendle.app/Contents/MacOS/Quendle");
}

std::string buildHelp() {
    const char* const lines[] = {
        "Quendle for agents. Reads this Mac only and never goes online.",
        "",
        "  Quendle status [--json]   What's using memory and CPU, and what Quendle suggests",
        "  Quendle why               Why the Mac is slow, in a few lines",
        "  Quendle top [--cpu]       The biggest apps, as JSON",
        "  Quendle headroom [GB]     How much memory is free to use, and whether GB fits",
        "  Quendle mcp               Run as an MCP server over stdio",
        "",
    };
    std::string text;
    for (const char* line : lines) {
        text += line;
        text += '\n';
    }
    text += "Add it to Claude Code:  claude mcp add quendle -- \"" + executable() + "\" mcp\n";
    text += "Add it to Codex:        codex mcp add quendle -- \"" + executable() + "\" mcp";
    return text;
}

}  // namespace

const std::set<std::string>& commands() {
    static const std::set<std::string> words{"mcp", "status", "why", "top", "headroom", "help", "--help"};
    return words;
}

// Built on the first call and kept, so the returned reference stays valid for the life of the
// process.
const std::string& help() {
    static const std::string text = buildHelp();
    return text;
}

std::optional<double> parseAmount(const std::string& argument) {
    // strtod skips leading white space by itself, so " 8" would pass without this test.
    if (argument.empty() || argument.find_first_of(" \t\n\r\f\v") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(argument.c_str(), &end);
    // Text left over after the number refuses the whole argument: "12.5" gives 12.5, "8GB" gives
    // nothing. Negative values, "inf" and "nan" do pass; headroomText deals with them.
    if (end != argument.c_str() + argument.size()) return std::nullopt;
    return value;
}

int run(const std::string& word, const std::vector<std::string>& args) {
    if (word == "help" || word == "--help") {
        print(help() + "\n");
        return 0;
    }
    auto has = [&](const char* flag) { return std::find(args.begin(), args.end(), flag) != args.end(); };
    const AgentData::Measurement m = AgentData::measure();
    if (word == "status") {
        if (has("--json")) {
            print(AgentData::json(AgentData::status(m.snapshot, m.diagnosis)) + "\n");
        } else {
            print(Corvane::AIPrompt::report(m.snapshot, m.diagnosis, Corvane::MachineInfo::current()));
        }
    } else if (word == "why") {
        print(AgentData::why(m.snapshot, m.diagnosis) + "\n");
    } else if (word == "top") {
        print(AgentData::json(AgentData::top(m.snapshot, has("--cpu"), 10)) + "\n");
    } else if (word == "headroom") {
        // An argument that is no amount counts as none given: the answer then says what is
        // available but not whether anything fits.
        std::optional<double> need = args.empty() ? std::nullopt : parseAmount(args.front());
        print(AgentData::headroomText(m.snapshot, m.diagnosis, need) + "\n");
    }
    return 0;
}

void runIfAsked(int argc, char** argv) {
    if (argc < 2 || !commands().count(argv[1])) return;
    const std::string word = argv[1];
    // Doesn't come back: it ends the process itself once the input ends.
    if (word == "mcp") MCPServer::run();
    std::exit(run(word, std::vector<std::string>(argv + 2, argv + argc)));
}

}  // namespace Quendle::AgentCLI
