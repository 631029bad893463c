#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace Quendle {

// The gauge glyph of the menu bar as a QML item, drawn at its own size with `level` and `color`.
class WooshGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double level READ level WRITE setLevel NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
public:
    explicit WooshGlyph(QQuickItem* parent = nullptr);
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

}  // namespace Quendle
