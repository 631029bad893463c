#pragma once
// The look of the popover: the two process-wide switches that turn the glass off for image renders,
// and the fills the flat dark look draws with. Glass itself does not exist on this platform, so the
// cards, buttons and backdrop always take the flat look; the switches still decide the backdrop and
// the card tint.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQuickPaintedItem>
#include <QString>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

namespace Quendle::Glass {

// The rules, for any argument list (a flag counts when an argument equals it exactly).
bool glassAllowed(const std::vector<std::string>& arguments);
bool clearShot(const std::vector<std::string>& arguments);

// This process's values, read from its arguments on first use and kept.
bool glassAllowed();
bool clearShot();

// The opacity of the black backdrop: 0 under a clear shot, 0.82 while glass is allowed, 1 otherwise.
double backdropOpacity(bool glassAllowed, bool clearShot);
// The opacity of the black tint nearest a card's content: 0.42 under a clear shot, else 0.
double cardTintOpacity(bool clearShot);

// A card's edge: a 1-point ring inside its rounded outline, lit from the top-leading to the
// bottom-trailing corner (QML type `GlassEdge`). Painted rather than built from shapes so that it is
// clipped like any other item by the software renderer.
class Edge : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(GlassEdge)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
public:
    explicit Edge(QQuickItem* parent = nullptr);
    double radius() const { return radius_; }
    void setRadius(double radius);
    void paint(QPainter* painter) override;

    // The gradient's stops: location and white opacity.
    static const std::vector<std::pair<double, double>>& stops();

signals:
    void radiusChanged();

private:
    double radius_ = 14;
};

// The values above for QML, as the singleton `Glass`.
class Bridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Glass)
    QML_SINGLETON
    Q_PROPERTY(bool glassAllowed READ isGlassAllowed CONSTANT)
    Q_PROPERTY(bool clearShot READ isClearShot CONSTANT)
    Q_PROPERTY(double backdropOpacity READ backdrop CONSTANT)
    Q_PROPERTY(double cardTintOpacity READ cardTint CONSTANT)
public:
    using QObject::QObject;
    bool isGlassAllowed() const { return glassAllowed(); }
    bool isClearShot() const { return clearShot(); }
    double backdrop() const { return backdropOpacity(glassAllowed(), clearShot()); }
    double cardTint() const { return cardTintOpacity(clearShot()); }
};

}  // namespace Quendle::Glass
