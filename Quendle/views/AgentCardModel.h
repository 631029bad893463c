#pragma once
// The agents card of the settings panel: its set-ups and which one was just copied. Each card makes
// its own, so every presentation of the panel starts with nothing copied.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

#include "Quendle/views/Settings.h"
#include "Quendle/views/SetupList.h"

namespace Quendle {

class AgentCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // In order; `titles` are all that its button may read.
    Q_PROPERTY(Quendle::KeyedRows* setups READ setups CONSTANT)
    Q_PROPERTY(QString copied READ copied NOTIFY copiedChanged)
public:
    explicit AgentCardModel(QObject* parent = nullptr);
    SetupList* setups() const { return list_; }
    QString copied() const;
    Q_INVOKABLE QString title(const QString& name) const;
    // Puts the set-up's text on the clipboard and shows "Copied" on its button for two seconds.
    Q_INVOKABLE void press(const QString& name);

signals:
    void copiedChanged();

private:
    std::vector<Settings::Setup> setups_;
    SetupList* list_;
    Settings::Copied copied_;
};

}  // namespace Quendle
