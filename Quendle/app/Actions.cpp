// Placeholder until the fix executors land.
#include "Quendle/app/Actions.h"

namespace Quendle::Actions {

std::string confirmQuestion(const Corvane::Action&) { return {}; }
std::string progressText(const Corvane::Action&) { return {}; }
Result perform(const Corvane::Action&) { return {false, "Not available yet."}; }

}  // namespace Quendle::Actions
