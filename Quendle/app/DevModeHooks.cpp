#include "Quendle/app/DevModeHooks.h"

#include <utility>

namespace Quendle::DevModeHooks {

namespace {

// Filled in by the developer modes' static initialisation, so held in a function's static to be
// ready whichever runs first.
Entries& entries() {
    static Entries provided;
    return provided;
}

}  // namespace

void provide(Entries given) { entries() = std::move(given); }

bool onlyRenders(const std::vector<std::string>& arguments) {
    return entries().onlyRenders && entries().onlyRenders(arguments);
}

void runIfAsked(Monitor& monitor) {
    if (entries().runIfAsked) entries().runIfAsked(monitor);
}

}  // namespace Quendle::DevModeHooks
