/*
 * Turns a health value into the tray's picture and its text. Level and colour come from style and
 * the wording from label; image combines the two, and icon packs that image in two sizes.
 */
#include "Quendle/app/MenuBarIcon.h"

#include <QPixmap>

#include "Quendle/app/AppName.h"
#include "Quendle/app/Woosh.h"

namespace Quendle::MenuBarIcon {

using Corvane::Health;

// No diagnosis yet looks exactly like calm; only the label tells them apart.
Style style(std::optional<Health> health) {
    if (!health || *health == Health::calm) return {0.64, QColor(Qt::white), true};
    if (*health == Health::busy) return {0.74, QColor(0xFF, 0x9F, 0x0A), false};  // system orange
    return {0.84, QColor(0xFF, 0x45, 0x3A), false};                               // system red
}

std::string label(std::optional<Health> health) {
    // Stays in place when there is no health value.
    const char* state = ", checking";
    if (health) {
        switch (*health) {
            case Health::calm: state = ", your Mac is fine"; break;
            case Health::busy: state = ", your Mac is busy"; break;
            case Health::struggling: state = ", your Mac is struggling"; break;
        }
    }
    return AppName::display() + state;
}

QImage image(std::optional<Health> health, int pixels) {
    const Style s = style(health);
    QImage glyph = Woosh::image(s.level, s.color, pixels);
    glyph.setText("Description", QString::fromStdString(label(health)));
    return glyph;
}

QIcon icon(std::optional<Health> health) {
    QIcon out;
    // QIcon picks among its pixmaps by the size requested, so the larger one keeps the glyph sharp
    // at a pixel ratio of 2.
    out.addPixmap(QPixmap::fromImage(image(health, 18)));
    out.addPixmap(QPixmap::fromImage(image(health, 36)));
    return out;
}

}  // namespace Quendle::MenuBarIcon
