#include <cstdio>

#include "Quendle/AgentCLI.h"

int main(int argc, char** argv) {
    Quendle::AgentCLI::runIfAsked(argc, argv);
    // The menu-bar application is not part of this build yet: show how to use the command line.
    std::printf("%s\n", Quendle::AgentCLI::help().c_str());
    return 0;
}
