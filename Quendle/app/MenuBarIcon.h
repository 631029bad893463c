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
    bool isTemplate = true;  // drawn in the panel's text colour: white on Linux's dark panels
};

// Level, colour and template rule per health; none is the checking state before any diagnosis.
Style style(std::optional<Corvane::Health> health);

// AppName::display followed by ", checking", ", your Mac is fine", ", your Mac is busy" or
// ", your Mac is struggling".
std::string label(std::optional<Corvane::Health> health);

// The glyph at `pixels` x `pixels` (18 and 36 for the two pixel ratios).
QImage image(std::optional<Corvane::Health> health, int pixels = 18);

// The tray icon: the glyph at 18 and 36 pixels.
QIcon icon(std::optional<Corvane::Health> health);

}  // namespace Quendle::MenuBarIcon
