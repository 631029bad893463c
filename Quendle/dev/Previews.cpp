/*
 * Turns a health value into the level and colours of the menu bar glyph and packs them as named
 * properties of a view for the caller to render. The preview follows a light or dark bar, while
 * the strip uses colours that depend on health alone.
 */
#include "Quendle/dev/Previews.h"

#include <QCoreApplication>

#include "Quendle/app/MenuBarIcon.h"
#include "Quendle/app/Views.h"

namespace Quendle::Previews {

using Corvane::Health;

PreviewLook previewLook(std::optional<Health> health, bool dark) {
    const MenuBarIcon::Style style = MenuBarIcon::style(health);
    PreviewLook look;
    look.level = style.level;
    look.ink = dark ? QColor(Qt::white) : QColor(Qt::black);
    // A template glyph takes the ink, so ink must be set first: on a dark bar it comes out white.
    look.glyph = style.isTemplate ? look.ink : style.color;
    look.bar = dark ? QColor::fromRgbF(0.12f, 0.12f, 0.12f) : QColor::fromRgbF(0.93f, 0.93f, 0.93f);
    return look;
}

StripGlyph stripGlyph(Health health) {
    // Calm skips the shared style for a fixed level and white.
    if (health == Health::calm) return {0.64, QColor(Qt::white)};
    const MenuBarIcon::Style style = MenuBarIcon::style(health);
    return {style.level, style.color};
}

// Built on the first call and kept, so the reference stays valid. The order is the rendering
// order, and the names become part of file names.
const std::vector<Shot>& shots() {
    static const std::vector<Shot> table = {
        {"calm", Health::calm}, {"busy", Health::busy}, {"struggling", Health::struggling}};
    return table;
}

PopoverSnapshot::View menuBarPreview(std::optional<Health> health, const std::string& displayName, bool dark) {
    const PreviewLook look = previewLook(health, dark);
    PopoverSnapshot::View v;
    v.url = Views::url(QStringLiteral("MenuBarPreview"));
    v.properties = {{QStringLiteral("displayName"), QString::fromStdString(displayName)},
                    {QStringLiteral("glyphLevel"), look.level},
                    {QStringLiteral("glyphColor"), look.glyph},
                    {QStringLiteral("barColor"), look.bar},
                    {QStringLiteral("ink"), look.ink}};
    return v;
}

PopoverSnapshot::View menuBarStrip(Health health) {
    const StripGlyph glyph = stripGlyph(health);
    PopoverSnapshot::View v;
    v.url = Views::url(QStringLiteral("MenuBarStrip"));
    v.properties = {{QStringLiteral("glyphLevel"), glyph.level}, {QStringLiteral("glyphColor"), glyph.color}};
    return v;
}

}  // namespace Quendle::Previews
