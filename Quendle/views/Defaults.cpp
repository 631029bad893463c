#include "Quendle/views/Defaults.h"

#include "Quendle/app/UserDefaults.h"

namespace Quendle {

namespace {
QSettings store() { return UserDefaults::open(); }
}  // namespace

Defaults& Defaults::shared() {
    static Defaults* d = new Defaults;  // lives as long as the process
    return *d;
}

bool Defaults::showDetails() const { return store().value(QStringLiteral("showDetails"), false).toBool(); }

void Defaults::setShowDetails(bool on) {
    const bool changed = on != showDetails();
    // Stored even when equal, so a value put back stands in the settings; written through at once,
    // because the developer modes end the process without the usual teardown.
    QSettings settings = store();
    settings.setValue(QStringLiteral("showDetails"), on);
    settings.sync();
    if (changed) emit showDetailsChanged();
}

int Defaults::historyRange() const {
    bool ok = false;
    const int v = store().value(QStringLiteral("historyRange"), 24).toInt(&ok);
    return ok ? v : 24;
}

void Defaults::setHistoryRange(int hours) {
    if (hours == historyRange()) return;
    store().setValue(QStringLiteral("historyRange"), hours);
    emit historyRangeChanged();
}

}  // namespace Quendle
