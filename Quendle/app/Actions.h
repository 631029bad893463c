#pragma once
// The one-click fixes: the question asked before one runs, the label shown while it runs, and the
// fix itself with its one-sentence outcome. Nothing is ever forced.

#include <string>

#include "Corvane/Verdict.h"

namespace Quendle::Actions {

struct Result {
    bool ok = false;
    std::string message;  // the outcome sentence (success) or the failure sentence
};

std::string confirmQuestion(const Corvane::Action& action);
std::string progressText(const Corvane::Action& action);

// Runs the fix. Blocks while it waits (up to minutes for Docker Desktop): call it off the main thread.
Result perform(const Corvane::Action& action);

}  // namespace Quendle::Actions
