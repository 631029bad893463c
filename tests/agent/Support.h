#pragma once
// Helpers for the agent tests: running the built quendle, and a private Application Support folder.

#include <string>
#include <vector>

namespace AgentTest {

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when the process did not exit normally
};

// Runs the built quendle with `args`, feeding it `input` on standard input (then closing it).
Outcome runQuendle(const std::vector<std::string>& args, const std::string& input = "");
// The same for the program at `binary`.
Outcome runProgram(const std::string& binary, const std::vector<std::string>& args, const std::string& input = "");

// Points XDG_DATA_HOME at a new empty temporary folder for the life of the object.
class TempDataHome {
public:
    TempDataHome();
    ~TempDataHome();
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
    bool hadPrevious_ = false;
};

}  // namespace AgentTest
