#pragma once
// Where the popover window goes: its first place under the tray icon (or at the top right of the
// screen), the tallest it may be there, and the rule that keeps its top edge 4 points below a
// reserved top strip (a top panel).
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

// The tallest the window may be where `place` puts it, 4 points from the edges: the available
// area below a tray icon in the upper half of the screen, above one in the lower half, the whole
// available area without an icon.
int tallest(const QRect& anchor, const QRect& available);

// Whether `place` opens the window above the tray icon (an icon in the lower half of the screen),
// so that the window's bottom edge, not its top, stays by the icon.
bool opensAbove(const QRect& anchor, const QRect& available);

// Where a window's frame goes to lie wholly inside `available`: its top-left corner moved as
// little as it takes; a frame larger than the area keeps its top-left corner at the area's.
QPoint inside(const QRect& frame, const QRect& available);

}  // namespace Quendle::Pin
