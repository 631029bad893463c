#pragma once
// The two fake slices of a menu bar the picture modes draw around the gauge glyph: the preview of
// the popover snapshots (the app's own icon beside its name, in the light or dark bar) and the
// glyph strip of the menu-bar shots (the glyph for each health level on a dark bar).

#include <QColor>
#include <QQuickPaintedItem>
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

// The gauge glyph as a QML item ("WooshGlyph"), drawn at its own size with `level` and `color`.
class GlyphItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(double level READ level WRITE setLevel NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
public:
    explicit GlyphItem(QQuickItem* parent = nullptr);
    double level() const { return level_; }
    QColor color() const { return color_; }
    void setLevel(double level);
    void setColor(const QColor& color);
    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    double level_ = 0.64;
    QColor color_ = Qt::white;
};

}  // namespace Quendle::Previews
