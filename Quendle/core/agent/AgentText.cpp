#include "Quendle/core/agent/AgentText.h"

#include <vector>

#include "Corvane/Text.h"

namespace Quendle::AgentText {

namespace Text = Corvane::Text;

namespace {

constexpr int kMarksPerCharacter = 3;  // combining marks kept on one character of an agent's text
constexpr std::size_t kLongWord = 24;  // characters; a longer word of an agent's text breaks anywhere
constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";

// Agent text laid out within its own lines: marks stacked past a few on one character (which
// would paint over the lines above and below) are dropped, and a word too long for a line may
// break between any two of its characters (a zero-width space between them) instead of running
// past the dialog's edge.
std::string withinItsLines(std::string_view text) {
    std::vector<std::string> word;  // the characters of the word being read
    std::string out;
    auto endWord = [&] {
        for (std::size_t k = 0; k < word.size(); ++k) {
            if (k > 0 && word.size() > kLongWord) out += kZeroWidthSpace;
            out += word[k];
        }
        word.clear();
    };
    for (std::string_view character : Text::characters(text)) {
        std::string kept;
        int marks = 0;
        int codePoints = 0;
        std::int32_t first = -1;
        for (std::size_t i = 0; i < character.size();) {
            const auto [codePoint, length] = Text::codePointAt(character, i);
            const std::string_view piece = character.substr(i, length);
            i += length;
            if (Text::isMark(codePoint) && ++marks > kMarksPerCharacter) continue;
            if (codePoints++ == 0) first = codePoint;
            kept += piece;
        }
        if (codePoints == 1 && Text::isSeparator(first)) {
            endWord();
            out += kept;
        } else {
            word.push_back(std::move(kept));
        }
    }
    endWord();
    return out;
}

}  // namespace

std::string isolated(std::string_view agentText) {
    // FIRST STRONG ISOLATE ... POP DIRECTIONAL ISOLATE
    return "\xE2\x81\xA8" + withinItsLines(Text::withoutControls(agentText)) + "\xE2\x81\xA9";
}

}  // namespace Quendle::AgentText
