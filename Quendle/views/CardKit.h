#pragma once
// Text helpers of the popover's cards.

#include <QObject>
#include <QString>

#include <string>

namespace Quendle::CardKit {

// Puts a no-break space (U+00A0) between a digit and a following GB, MB, TB, days or cores that is
// separated from it by one ordinary space, so that a number never wraps away from its unit.
std::string keepingUnits(const std::string& text);

// For QML, as the singleton `CardKit`.
class Bridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE QString keepingUnits(const QString& text) const;
    // The symbol name of a section or tile title; empty when it has none.
    Q_INVOKABLE QString symbolFor(const QString& title) const;
    // Whether the view NAME.qml is part of this build (a slot loads it only then).
    Q_INVOKABLE bool hasView(const QString& name) const;
};

}  // namespace Quendle::CardKit
