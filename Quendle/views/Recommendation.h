#pragma once
// What a recommendation card shows: which action row, the button titles, the impact label.

#include <optional>
#include <string>

#include "Corvane/Verdict.h"
#include "Quendle/app/Monitor.h"

namespace Quendle::Recommendation {

enum class Row {
    askAI,                    // no fix: the Ask AI button alone
    activityMonitorAndAskAI,  // no fix, about one group's memory or CPU: "Open Activity Monitor" and Ask AI
    fix,                      // idle fix: the fix button and Ask AI
    working,                  // spinner and progress text, no buttons
    failed,                   // the failure in red and "Try again"
    confirming,               // the question, "Cancel" and the confirm button
};

// The row's name as the QML knows it ("askAI", "activityMonitorAndAskAI", "fix", ...).
const char* name(Row row);

// The row for a finding and its stored fix state; a finding without a fix ignores any state.
Row actionRow(const Corvane::Finding& finding, const std::optional<Monitor::ActionState>& state);

// The idle fix button's title and the confirm button's title.
std::string fixTitle(Corvane::Action::Kind kind);
std::string confirmTitle(Corvane::Action::Kind kind);

// The impact label with its first character upper-cased ("heat" -> "Heat").
std::string impactLabelShown(const std::string& impactLabel);
// The title row's accessibility label: title, ", ", the impact label as stored, " ", the impact.
std::string titleAccessibility(const Corvane::Finding& finding);

}  // namespace Quendle::Recommendation
