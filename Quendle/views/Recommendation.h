#pragma once
// What a recommendation card shows: which action row, the button titles, the impact label.

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <optional>
#include <string>

#include "Corvane/Verdict.h"
#include "Quendle/app/Monitor.h"

// The action rows reach QML as the enum of the type `Recommendation` (`Recommendation.Fix`), whose
// values QML reads only when they start with a capital.
namespace Quendle::Recommendation {
Q_NAMESPACE
QML_ELEMENT

enum class Row {
    AskAI,                    // no fix: the Ask AI button alone
    ActivityMonitorAndAskAI,  // no fix, about one group's memory or CPU: "Open Activity Monitor" and Ask AI
    Fix,                      // idle fix: the fix button and Ask AI
    Working,                  // spinner and progress text, no buttons
    Failed,                   // the failure in red and "Try again"
    Confirming,               // the question, "Cancel" and the confirm button
};
Q_ENUM_NS(Row)

// The row for a finding and its stored fix state; a finding without a fix ignores any state.
Row actionRow(const Corvane::Finding& finding, const std::optional<Monitor::ActionState>& state);

// The idle fix button's title; the confirm button's is Actions::confirmTitle, which the fix request
// dialog's first button shares.
std::string fixTitle(Corvane::Action::Kind kind);

// The impact label with its first character upper-cased ("heat" -> "Heat").
std::string impactLabelShown(const std::string& impactLabel);
// The title row's accessibility label: title, ", ", the impact label as stored, " ", the impact.
std::string titleAccessibility(const Corvane::Finding& finding);

}  // namespace Quendle::Recommendation
