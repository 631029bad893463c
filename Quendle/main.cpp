#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Corvane/platform/Platform.h"
#include "Quendle/core/agent/AgentCLI.h"
#include "Quendle/core/Dump.h"
#include "Quendle/core/Flags.h"

// The menu-bar application lives in libraries stacked on each other: libquendleapp (the app),
// libquendleviews (its views, which bring the app with them) and libquendledev (the developer
// modes, which render the views and drive the app, and fill in the app's hooks for them as they
// load). A plain start loads the views; a start that asks for a developer mode loads the developer
// library instead, which brings the other two. They lie beside this executable in the build
// folder, in ../lib/quendle once installed. They are loaded only when the process becomes the app,
// so the agents' command line and MCP server never load Qt.
static int runApplication(int argc, char** argv) {
    std::string dir = ".";
    if (auto self = Corvane::Platform::executablePath()) {
        auto slash = self->rfind('/');
        if (slash != std::string::npos) dir = self->substr(0, slash);
    }
    const std::vector<std::string> arguments(argv, argv + argc);
    const char* name = Quendle::DevFlags::anyMode(arguments) ? "libquendledev.so" : "libquendleviews.so";
    void* handle = nullptr;
    for (const char* place : {"/", "/../lib/quendle/"}) {
        const std::string library = dir + place + name;
        handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle) break;
    }
    if (!handle) {
        std::fprintf(stderr, "Quendle can't start its window: %s\n", dlerror());
        return 1;
    }
    using Entry = int (*)(int, char**);
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "quendleAppMain"));
    if (!entry) {
        std::fprintf(stderr, "Quendle can't start its window: %s\n", dlerror());
        return 1;
    }
    return entry(argc, argv);
}

int main(int argc, char** argv) {
    Quendle::AgentCLI::runIfAsked(argc, argv);
    Quendle::Dump::runIfAsked(argc, argv);
    return runApplication(argc, argv);
}
