/*
 * Finds a symbol name in one static table and hands back its code point in the icon font. Both
 * Bridge lookups convert the QString to UTF-8 and go through codePoint, so they agree on which
 * names are known. An unknown name travels as nullopt and reaches QML as an empty string or as
 * false.
 */
#include "Quendle/views/Glyphs.h"

#include <QCoreApplication>
#include <QQmlEngine>

namespace Quendle::Glyphs {

// Built on the first call and kept, so the returned reference stays valid until the process ends;
// the string views in it point at literals and need no owner. A symbol should stand here once,
// since the search stops at its first match and a second entry would not be reached. A code point
// has to fit a single UTF-16 unit.
const std::vector<Entry>& table() {
    static const std::vector<Entry> entries = {
        // section and tile titles
        {"checklist", "checklist", 0xe6b1},
        {"chart.bar.horizontal.page", "stacked_bar_chart", 0xe9e6},
        {"gauge.with.dots.needle.50percent", "speed", 0xe9e4},
        {"gauge.with.dots.needle.67percent", "av_timer", 0xe01b},
        {"square.stack.3d.up", "layers", 0xe53b},
        {"chart.xyaxis.line", "show_chart", 0xe6e1},
        {"sensor", "sensors", 0xe51e},
        {"memorychip", "memory", 0xe322},
        {"arrow.left.arrow.right", "swap_horiz", 0xe8d4},
        {"cpu", "developer_board", 0xe30d},
        {"thermometer.medium", "thermostat", 0xf076},
        {"internaldrive", "storage", 0xe1db},
        {"clock", "schedule", 0xe8b5},
        {"arrow.down", "arrow_downward", 0xe5db},
        {"arrow.up", "arrow_upward", 0xe5d8},
        // groups and findings
        {"magnifyingglass", "search", 0xe8b6},
        {"photo", "photo", 0xe410},
        {"icloud", "cloud", 0xe2bd},
        {"clock.arrow.circlepath", "history", 0xe889},
        {"arrow.down.circle", "arrow_circle_down", 0xf181},
        {"macwindow", "web", 0xe051},
        {"checkmark.shield", "verified_user", 0xe8e8},
        {"iphone", "phone_iphone", 0xe325},
        {"shippingbox", "inventory_2", 0xe1a1},
        {"app", "web_asset", 0xe069},  // an application window
        {"apple.logo", "laptop", 0xe31e},
        {"terminal", "terminal", 0xeb8e},
        {"globe", "language", 0xe894},
        {"thermometer.high", "device_thermostat", 0xe1ff},
        {"square.stack", "filter_none", 0xe3e0},
        // controls and states
        {"arrow.clockwise", "refresh", 0xe5d5},
        {"exclamationmark.triangle.fill", "warning", 0xe002},
        {"checkmark", "check", 0xe5ca},
        {"checkmark.circle", "check_circle_outline", 0xe92d},
        {"sparkles", "auto_awesome", 0xe65f},
        {"gearshape", "settings", 0xe8b8},
        {"power", "power_settings_new", 0xe8ac},
        {"power.circle", "settings_power", 0xe8c6},
        {"chevron.down", "expand_more", 0xe5cf},
        {"fan", "wind_power", 0xec0c},  // blades on a stand with the air they move
        {"lock", "lock", 0xe897},
        // the menu-bar previews of the developer modes
        {"wifi", "wifi", 0xe63e},
        {"battery.75percent", "battery_5_bar", 0xebd4},
    };
    return entries;
}

// Walks the table in order and compares whole names, so "arrow.down" does not match
// "arrow.down.circle". The cost grows with the table, and an unknown name costs a full pass.
std::optional<char16_t> codePoint(std::string_view symbol) {
    for (const auto& e : table())
        if (e.symbol == symbol) return e.codePoint;
    return std::nullopt;
}

QString Bridge::glyph(const QString& symbol) const {
    const auto c = codePoint(symbol.toStdString());
    // One QChar is enough because the table holds single UTF-16 units: "cpu" gives a string of
    // length 1 with U+E30D.
    return c ? QString(QChar(*c)) : QString();
}

// True exactly when glyph would return a non-empty string.
bool Bridge::has(const QString& symbol) const { return codePoint(symbol.toStdString()).has_value(); }

}  // namespace Quendle::Glyphs
