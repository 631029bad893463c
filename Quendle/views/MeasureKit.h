#pragma once
// The stateless rules the measurement views draw with (arc clamp, widths, texts), for QML.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Quendle {

class MeasureKit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString topUsersFootnote READ topUsersFootnote CONSTANT)
    Q_PROPERTY(QString fillsIn READ fillsIn CONSTANT)
public:
    using QObject::QObject;
    Q_INVOKABLE double ringArc(double share) const;
    // "Memory 53% used, 8.5 of 16 GB".
    Q_INVOKABLE QString ringAccessible(const QString& label, double share, const QString& value) const;
    Q_INVOKABLE QString percent(double fraction) const;
    Q_INVOKABLE double segmentWidth(double bytes, double width, double total) const;
    Q_INVOKABLE double shareFill(double share, double width) const;
    // The symbol of what a section or tile is ("vitals", "memoryUsed", ...); empty for another name.
    Q_INVOKABLE QString symbol(const QString& kind) const;
    Q_INVOKABLE QString detailsTitle(bool open) const;
    Q_INVOKABLE QString detailsState(bool open) const;
    QString topUsersFootnote() const;
    QString fillsIn() const;
};

}  // namespace Quendle
