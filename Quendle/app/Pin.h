#pragma once
// Where the popover window goes: its first place under the tray icon (or at the top right of the
// screen), and the rule that keeps its top edge 4 points below a reserved top strip (a top panel).
// Coordinates are Qt's: y grows downwards.

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace Quendle::Pin {

inline constexpr double gap = 4;
inline constexpr double tolerance = 0.5;

// The new top edge for a window whose top edge is `windowTop`, or nothing when it stays: it stays
// when hidden, when the screen reserves no top strip (the available area starts at the screen's
// top), or when it is within 0.5 points of 4 points below the available area's top.
std::optional<double> target(double windowTop, double availableTop, double screenTop, bool visible);

// Whether the window is watched at all: not under "--demo" on a window that is on no display.
bool watches(bool demo, bool onDisplay);

// The window's first top-left corner: centred under the tray icon's geometry `anchor` and kept
// inside `available` (above the icon when the icon sits in the lower half of the screen); with an
// empty anchor, at the top right of `available`. 4 points from the edges.
QPoint place(const QRect& anchor, const QRect& available, const QSize& size);

}  // namespace Quendle::Pin
