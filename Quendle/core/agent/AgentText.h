#pragma once
// An agent's own text ("by", the reason) as the fix request dialog shows it.

#include <string>
#include <string_view>

namespace Quendle::AgentText {

// The text as Corvane::Text::withoutControls gives it (control characters, line separators and
// the direction marks, embeddings, overrides and isolates replaced by U+FFFD), the whole set
// inside a first-strong isolate (U+2068 ... U+2069), so that nothing in it changes how the rest
// of the sentence reads. It stays within its own lines: a character keeps at
// most three combining marks, and a word of more than 24 characters gets a zero-width space
// between every two, so that it wraps where the line ends.
std::string isolated(std::string_view agentText);

}  // namespace Quendle::AgentText
