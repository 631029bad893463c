/*
 * Gives a test its own data folder through XDG_DATA_HOME, which is process-wide, and builds a
 * conversation that asks for a fix.
 */
#include "Support.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace AgentTest {

TempDataHome::TempDataHome() {
    std::string templ = (std::filesystem::temp_directory_path() / "quendle-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp");
    path_ = templ;
    // Copied at once, since the setenv below may invalidate the pointer.
    if (const char* old = std::getenv("XDG_DATA_HOME")) {
        hadPrevious_ = true;
        previous_ = old;
    }
    setenv("XDG_DATA_HOME", path_.c_str(), 1);
}

std::string requestFixConversation(const std::string& id) {
    return R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"claude-code","version":"1"}}})"
           "\n"
           R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"request_fix","arguments":{"id":")" +
           id +
           R"("}}})"
           "\n";
}

TempDataHome::~TempDataHome() {
    // A variable that was unset must be unset again, not left empty.
    if (hadPrevious_) {
        setenv("XDG_DATA_HOME", previous_.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
    std::error_code ignored;
    // This overload reports errors instead of throwing, which would end the program in a
    // destructor.
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace AgentTest
