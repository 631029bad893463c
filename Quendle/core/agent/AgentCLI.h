#pragma once
// The command-line mode: `quendle status|why|top|headroom|help|--help|mcp`.

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Quendle::AgentCLI {

// The seven command words.
const std::set<std::string>& commands();

// The help text, naming this executable's path; no line feed at the end.
const std::string& help();

// When argv[1] is a command word, runs that command and ends the process with status 0;
// otherwise returns, and the process becomes the app.
void runIfAsked(int argc, char** argv);

// Runs one command word other than "mcp" with the arguments after it, printing its answer to
// standard output. Gives the exit status.
int run(const std::string& word, const std::vector<std::string>& args);

// The amount of a "headroom" argument: the whole argument read as a floating-point number.
std::optional<double> parseAmount(const std::string& argument);

}  // namespace Quendle::AgentCLI
