#pragma once
// Running a program from a test: its arguments, changes to the environment, what it reads on
// standard input, a time limit and a working folder; what it wrote and how it ended.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;  // exit status; -1 when the process was killed, crashed or stopped at the limit
};

struct Run {
    // Set over this process's environment; a variable with an empty value is removed.
    std::map<std::string, std::string> env;
    // Standard input: a pipe that carries this text and is then closed; none: /dev/null.
    std::optional<std::string> input;
    // A run that has not ended after this many seconds is killed; 0: no limit.
    double seconds = 0;
    // The working folder; empty: this process's.
    std::string folder;

    Run& withEnv(std::map<std::string, std::string> changes) {
        env = std::move(changes);
        return *this;
    }
    Run& withInput(std::string text) {
        input = std::move(text);
        return *this;
    }
    Run& within(double limit) {
        seconds = limit;
        return *this;
    }
    Run& inFolder(std::string path) {
        folder = std::move(path);
        return *this;
    }
};

// The environment of this process with `changes` applied (an empty value removes a variable).
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& changes);

// Runs `program` with `args` until it ends and both its outputs are closed. Throws when it cannot
// be started.
Outcome run(const std::string& program, const std::vector<std::string>& args, const Run& how = {});

// The same for the built quendle.
Outcome runQuendle(const std::vector<std::string>& args, const Run& how = {});

}  // namespace TestSupport
