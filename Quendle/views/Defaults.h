#pragma once

#include <QObject>

namespace Quendle {

// The user defaults of the popover, stored in the app's settings and announced on change.
class Defaults : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showDetails READ showDetails WRITE setShowDetails NOTIFY showDetailsChanged)
    Q_PROPERTY(int historyRange READ historyRange WRITE setHistoryRange NOTIFY historyRangeChanged)
public:
    using QObject::QObject;
    static Defaults& shared();
    bool showDetails() const;
    void setShowDetails(bool on);
    int historyRange() const;
    void setHistoryRange(int hours);
signals:
    void showDetailsChanged();
    void historyRangeChanged();
};

}  // namespace Quendle
