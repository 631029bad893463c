#pragma once
// Runs one command-line tool as a child process with a fixed search path, no input, discarded
// error output and a time-out; gives its exit status and standard output, or nothing when it
// could not start or took too long.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvane::Shell {

struct Output {
    std::int32_t status = 0;
    std::string stdout;  // decoded as UTF-8, invalid sequences replaced
    bool operator==(const Output&) const = default;
};

// The PATH every child sees.
inline constexpr const char* searchPath =
    "/usr/local/bin:/opt/homebrew/bin:/Applications/Docker.app/Contents/Resources/bin:/usr/bin:/bin:/usr/sbin:/sbin";

// Where the docker command-line tool is looked for, in this order.
const std::vector<std::string>& dockerCandidates();

// Runs `executable` (a file path, not looked up) with `arguments` and no shell in between.
// Blocks until the child has finished or `timeout` seconds have passed. On a time-out the
// child gets SIGTERM at once and SIGKILL a second later if it is still running.
std::optional<Output> run(const std::string& executable, const std::vector<std::string>& arguments, double timeout);

// The first docker candidate (below `root`) that is an executable file, tested afresh.
std::optional<std::string> dockerCLI(const std::string& root = "/");

// The executable file `name` in the first folder of the search path (below `root`) that holds
// one, tested afresh; nothing when none does.
std::optional<std::string> findTool(const std::string& name, const std::string& root = "/");

}  // namespace Corvane::Shell
