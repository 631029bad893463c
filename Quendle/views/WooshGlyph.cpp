/*
 * Paints a gauge glyph into a Qt Quick item. The setters store a value, emit one shared change
 * signal and call update(), which schedules a later paint() that reads the stored level and
 * colour.
 */
#include "Quendle/views/WooshGlyph.h"

#include <QPainter>

#include <algorithm>

#include "Quendle/app/Woosh.h"

namespace Quendle {

WooshGlyph::WooshGlyph(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

// An equal value returns early, with no signal and no repaint.
void WooshGlyph::setLevel(double level) {
    if (level == level_) return;
    level_ = level;
    emit changed();
    update();
}

void WooshGlyph::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    emit changed();
    update();
}

void WooshGlyph::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Painted at two pixels per point, the resolution of the pictures it appears in.
    setTextureSize((newGeometry.size() * 2).toSize());
}

void WooshGlyph::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the size: a 30 by 20 item passes 20.
    Woosh::draw(*painter, level_, color_, std::min(width(), height()));
}

}  // namespace Quendle
