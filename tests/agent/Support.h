#pragma once
// A private Application Support folder for the agent tests.

#include <string>

namespace AgentTest {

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
