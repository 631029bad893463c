#pragma once
// A private Application Support folder for the agent tests, and what an agent says to the MCP
// server.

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

// An agent's side of an MCP conversation, one message a line: it introduces itself as
// "claude-code" and asks for the fix `id` with request_fix.
std::string requestFixConversation(const std::string& id);

}  // namespace AgentTest
