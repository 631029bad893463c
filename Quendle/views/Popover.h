#pragma once
// What the popover shows, decided from the monitor's values: the headline, which sections appear
// and in what order, the groups the recommendations already speak for, the scroll area's height,
// the footer's texts and the Copy for AI text. The QML lays these out and decides nothing itself.

#include <QLocale>
#include <QTimeZone>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Corvane/MachineInfo.h"
#include "Corvane/Model.h"
#include "Corvane/Snapshot.h"
#include "Corvane/Verdict.h"

namespace Quendle::Popover {

enum class Section {
    firstLook,  // "Taking a first look. This takes a second." (no snapshot yet)
    gauges,
    note,
    whatToDo,     // the section label and one card per recommendation
    nothingToDo,  // "Nothing needs doing right now."
    restart,
    memoryBar,
    detailsToggle,
    vitals,
    topUsers,
    extras,
};

// The section's name as the QML knows it ("firstLook", "gauges", ...).
std::string_view name(Section section);

// The sections below the header, in order.
std::vector<Section> sections(const std::optional<Corvane::Snapshot>& snapshot,
                              const std::optional<Corvane::Diagnosis>& diagnosis,
                              const std::optional<std::string>& note, bool showDetails);

// The diagnosis' headline, or "Checking your Mac" while there is none, with its units kept.
std::string headline(const std::optional<Corvane::Diagnosis>& diagnosis);

// The app-group keys a recommendation already speaks for.
std::set<std::string> featuredKeys(const std::optional<Corvane::Diagnosis>& diagnosis,
                                   const std::optional<Corvane::Snapshot>& snapshot);

// Whether the details mark their alerts as severe: a diagnosis exists and its health is struggling.
bool severe(const std::optional<Corvane::Diagnosis>& diagnosis);

// The room the divider and the footer take below the scroll area.
inline constexpr double footerHeight = 52;
// The height of the scroll area before its content has been measured.
inline constexpr double initialContentHeight = 240;
// min(maxHeight - 52, contentHeight), never below 0: the footer stays whole however low the window.
double scrollHeight(double maxHeight, double contentHeight);
// The scroll area's position once the keyboard reached a control whose top lies at `top` of the
// content and that is `height` high: unchanged while the control and 8 points around it (room
// for its focus mark) are in view, else the least move that brings them in, never past the
// content's ends.
double scrollToShow(double contentY, double viewHeight, double contentHeight, double top, double height);

// The footer's status text: the copy confirmation, "Measuring", or "Checked at " and the short time
// of `lastUpdated` (seconds since 2001-01-01 UTC) in `locale` and `zone`.
std::string statusLine(bool copied, const std::optional<double>& lastUpdated, const QLocale& locale,
                       const QTimeZone& zone);
// Where the advice comes from, for the settings panel.
std::string sourceLine(const Corvane::ModelState& modelState, const std::optional<Corvane::Diagnosis>& diagnosis);

// The request put before the report by Copy for AI.
inline constexpr std::string_view copyPreamble =
    "My Mac is slow. Here is what Quendle, a Mac app that measures this, found just now. Tell me what's "
    "going on and what I should do, most useful first. Keep it practical.\n\n";
// The Copy for AI text; nothing while the snapshot or the diagnosis is absent.
std::optional<std::string> copyText(const std::optional<Corvane::Snapshot>& snapshot,
                                    const std::optional<Corvane::Diagnosis>& diagnosis,
                                    const Corvane::MachineInfo& machine);

}  // namespace Quendle::Popover
