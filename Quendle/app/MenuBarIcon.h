#pragma once
// The tray item's label: the gauge glyph for the current health and its accessibility text.

#include <QColor>
#include <QIcon>
#include <QImage>

#include <optional>
#include <string>

#include "Corvane/Verdict.h"

namespace Quendle::MenuBarIcon {

struct Style {
    double level = 0.64;
    QColor color;
    // Drawn in the panel's text colour where the tray tells it, else white on a dark disc, which
    // reads on light and dark panels alike.
    bool isTemplate = true;
};

// Level, colour and template rule per health; none is the checking state before any diagnosis.
Style style(std::optional<Corvane::Health> health);

// AppName::display followed by ", checking", ", your Mac is fine", ", your Mac is busy" or
// ", your Mac is struggling".
std::string label(std::optional<Corvane::Health> health);

// The glyph at `pixels` x `pixels` (18 and 36 for the two pixel ratios). A template state takes
// `panelText`, the colour of the panel's text; without one it is white on a dark disc.
QImage image(std::optional<Corvane::Health> health, int pixels = 18, std::optional<QColor> panelText = std::nullopt);

// The colour the desktop's XEmbed system tray announces for its icons' text (the foreground of
// its manager window's _NET_SYSTEM_TRAY_COLORS); nothing when the tray announces none, there is
// no such tray, or the display is not X11.
std::optional<QColor> trayTextColour();

// The tray icon: the glyph at 18 and 36 pixels, a template state in the tray's text colour.
QIcon icon(std::optional<Corvane::Health> health);

}  // namespace Quendle::MenuBarIcon
