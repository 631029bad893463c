#pragma once
// Text helpers of the popover's cards.

#include <QtQml/qqmlregistration.h>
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
    QML_NAMED_ELEMENT(CardKit)
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString keepingUnits(const QString& text) const;
};

}  // namespace Quendle::CardKit
