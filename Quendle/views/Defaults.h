#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace Quendle {

// The user defaults of the popover, stored in the app's settings and announced on change.
class Defaults : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool showDetails READ showDetails WRITE setShowDetails NOTIFY showDetailsChanged)
    Q_PROPERTY(int historyRange READ historyRange WRITE setHistoryRange NOTIFY historyRangeChanged)
public:
    using QObject::QObject;
    static Defaults& shared();
    // QML shares the one instance and never deletes it.
    static Defaults* create(QQmlEngine*, QJSEngine*);
    bool showDetails() const;
    void setShowDetails(bool on);
    int historyRange() const;
    void setHistoryRange(int hours);
signals:
    void showDetailsChanged();
    void historyRangeChanged();
};

}  // namespace Quendle
