#include "Quendle/dev/Previews.h"
#include "Quendle/app/QmlTypes.h"

#include <QCoreApplication>
#include <QPainter>
#include <QQmlEngine>

#include "Quendle/app/MenuBarIcon.h"
#include "Quendle/app/Woosh.h"

namespace Quendle::Previews {

using Corvane::Health;

PreviewLook previewLook(std::optional<Health> health, bool dark) {
    const MenuBarIcon::Style style = MenuBarIcon::style(health);
    PreviewLook look;
    look.level = style.level;
    look.ink = dark ? QColor(Qt::white) : QColor(Qt::black);
    look.glyph = style.isTemplate ? look.ink : style.color;
    look.bar = dark ? QColor::fromRgbF(0.12f, 0.12f, 0.12f) : QColor::fromRgbF(0.93f, 0.93f, 0.93f);
    return look;
}

StripGlyph stripGlyph(Health health) {
    if (health == Health::calm) return {0.64, QColor(Qt::white)};
    const MenuBarIcon::Style style = MenuBarIcon::style(health);
    return {style.level, style.color};
}

const std::vector<Shot>& shots() {
    static const std::vector<Shot> table = {
        {"calm", Health::calm}, {"busy", Health::busy}, {"struggling", Health::struggling}};
    return table;
}

PopoverSnapshot::View menuBarPreview(std::optional<Health> health, const std::string& displayName, bool dark) {
    const PreviewLook look = previewLook(health, dark);
    PopoverSnapshot::View v;
    v.url = QUrl(QStringLiteral("qrc:/views/qml/MenuBarPreview.qml"));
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
    v.url = QUrl(QStringLiteral("qrc:/views/qml/MenuBarStrip.qml"));
    v.properties = {{QStringLiteral("glyphLevel"), glyph.level}, {QStringLiteral("glyphColor"), glyph.color}};
    return v;
}

GlyphItem::GlyphItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void GlyphItem::setLevel(double level) {
    if (level == level_) return;
    level_ = level;
    emit changed();
    update();
}

void GlyphItem::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    emit changed();
    update();
}

void GlyphItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Painted at two pixels per point, the resolution of the pictures it appears in.
    setTextureSize((newGeometry.size() * 2).toSize());
}

void GlyphItem::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    Woosh::draw(*painter, level_, color_, std::min(width(), height()));
}

namespace {
void registerTypes() { qmlRegisterType<GlyphItem>("Quendle", 1, 0, "WooshGlyph"); }
}  // namespace
QUENDLE_QML_TYPES(registerTypes)

}  // namespace Quendle::Previews
