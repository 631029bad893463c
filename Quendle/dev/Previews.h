#pragma once
// The two fake slices of a menu bar the picture modes draw around the gauge glyph: the preview of
// the popover snapshots (the app's own icon beside its name, in the light or dark bar) and the
// glyph strip of the menu-bar shots (the glyph for each health level on a dark bar).

#include <QColor>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "Corvane/Verdict.h"
#include "Quendle/dev/Render.h"

namespace Quendle::Previews {

// How the preview draws for a health (none: not measured yet) and a bar appearance. A template
// icon (calm, none) takes the bar's text colour; a coloured one keeps its colour.
struct PreviewLook {
    double level = 0.64;
    QColor glyph;
    QColor bar;  // grey of white level 0.12 (dark) or 0.93 (light), opaque
    QColor ink;  // the text and symbol colour
};
PreviewLook previewLook(std::optional<Corvane::Health> health, bool dark);

// The glyph of the strip for a health: calm in plain white (never a template), busy orange,
// struggling red.
struct StripGlyph {
    double level = 0.64;
    QColor color;
};
StripGlyph stripGlyph(Corvane::Health health);

// The menu-bar shots, in order: file name part and health.
struct Shot {
    std::string name;
    Corvane::Health health;
};
const std::vector<Shot>& shots();

// The views to render.
PopoverSnapshot::View menuBarPreview(std::optional<Corvane::Health> health, const std::string& displayName, bool dark);
PopoverSnapshot::View menuBarStrip(Corvane::Health health);

}  // namespace Quendle::Previews
