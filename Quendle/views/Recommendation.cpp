/*
 * Picks a recommendation card's action row and words its texts from a finding and its stored fix
 * state. Nothing is kept between calls, so the same finding and state give the same card.
 */
#include "Quendle/views/Recommendation.h"

#include <QString>

namespace Quendle::Recommendation {

using Kind = Corvane::Action::Kind;

Row actionRow(const Corvane::Finding& finding, const std::optional<Monitor::ActionState>& state) {
    if (!finding.action) {
        // With no action, the id's prefix decides: "cpu:docker" gets the Activity Monitor button
        // beside Ask AI, "heat" gets Ask AI alone.
        const bool aboutOneGroup = finding.id.starts_with("app:") || finding.id.starts_with("cpu:");
        return aboutOneGroup ? Row::ActivityMonitorAndAskAI : Row::AskAI;
    }
    if (!state) return Row::Fix;
    switch (state->kind) {
        case Monitor::ActionState::Kind::working: return Row::Working;
        case Monitor::ActionState::Kind::failed: return Row::Failed;
        case Monitor::ActionState::Kind::confirming: return Row::Confirming;
    }
    return Row::Fix;
}

std::string fixTitle(Kind kind) {
    switch (kind) {
        case Kind::shutDownSimulators: return "Shut down";
        case Kind::quitApp: return "Quit";
        case Kind::unloadOllama: return "Unload";
        case Kind::stopProcesses: return "Close them";
        case Kind::restartDocker: return "Restart Docker";
        case Kind::quitDocker: return "Quit Docker";
        case Kind::openStorageSettings: return "Open Storage Settings";
    }
    return "";
}

std::string impactLabelShown(const std::string& impactLabel) {
    const QString label = QString::fromStdString(impactLabel);
    if (label.isEmpty()) return impactLabel;
    // A first character outside the basic plane takes two UTF-16 units that must be upper-cased
    // together; "heat" splits into "h" and "eat".
    const int first = label.at(0).isHighSurrogate() && label.size() > 1 ? 2 : 1;
    return (label.left(first).toUpper() + label.mid(first)).toStdString();
}

std::string titleAccessibility(const Corvane::Finding& finding) {
    return finding.title + ", " + finding.impactLabel + " " + finding.impact;
}

}  // namespace Quendle::Recommendation
