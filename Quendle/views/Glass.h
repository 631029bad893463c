#pragma once
// The look of the popover: the two process-wide switches that turn the glass off for image renders,
// and the fills the flat dark look draws with. Glass itself does not exist on this platform, so the
// cards, buttons and backdrop always take the flat look; the switches still decide the backdrop and
// the card tint.

#include <QObject>
#include <QString>
#include <QStringList>

#include <string>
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

// The outline of a rounded rectangle ring, `inset` wide inside a `width` x `height` box with corner
// radius `radius`, as SVG path data (two closed subpaths; fill it with the odd-even rule).
QString ringPath(double width, double height, double radius, double inset);

// The values above for QML, as the singleton `Glass`.
class Bridge : public QObject {
    Q_OBJECT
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
    Q_INVOKABLE QString ring(double width, double height, double radius, double inset) const {
        return ringPath(width, height, radius, inset);
    }
};

}  // namespace Quendle::Glass
