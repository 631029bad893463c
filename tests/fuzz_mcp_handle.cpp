// libFuzzer target: one MCP request line into MCPServer::handle. Run it with "--demo" among its
// arguments (libFuzzer ignores flags that start with "--") so that the measuring tools answer
// from the demo snapshot; fix requests go nowhere and history reads a private, empty folder.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "Quendle/core/agent/AgentRequests.h"
#include "Quendle/core/agent/MCPServer.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    bool demo = false;
    for (int i = 0; i < *argc; ++i) demo = demo || std::strcmp((*argv)[i], "--demo") == 0;
    if (!demo) {
        std::fprintf(stderr, "fuzz_mcp_handle: pass --demo, so that no tool measures this machine\n");
        std::exit(2);
    }
    // The data folder: QUENDLE_FUZZ_HOME when the caller made one (and removes it), else a new one
    // in the temporary folder, removed again when the run ends.
    static std::string folder;
    if (const char* given = std::getenv("QUENDLE_FUZZ_HOME"); given && *given) {
        folder = given;
    } else {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quendle-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::exit(2);
        folder = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
    }
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    Quendle::AgentRequests::environment().open = [](const std::string&) {};
    Quendle::AgentRequests::environment().sleep = [](double) {};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    auto response = Quendle::MCPServer::handle(line);
    if (response && response->find('\n') != std::string::npos) std::abort();  // one line per response
    return 0;
}
