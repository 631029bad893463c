/*
 * Feeds the chart's axis marks to QML: setRows derives a text key for each tick, and read hands
 * out its position and label.
 */
#include "Quendle/views/TickList.h"

#include "Quendle/views/ViewSupport.h"

namespace Quendle {

using ViewSupport::q;

TickList::TickList(QObject* parent) : KeyedRows(QMetaEnum::fromType<Role>(), parent) {}

QVariant TickList::read(const HistoryChart::Tick& tick, Role role) {
    switch (role) {
        case Role::fraction: return tick.fraction;
        case Role::label: return q(tick.label);
    }
    return {};
}

void TickList::setRows(const std::vector<HistoryChart::Tick>& ticks) {
    QList<std::pair<QString, HistoryChart::Tick>> rows;
    // Fixed notation keeps large values free of exponents. With no decimals 1800.4 becomes "1800",
    // so ticks must differ by whole units to have distinct keys.
    for (const auto& t : ticks) rows.append({QString::number(t.t, 'f', 0), t});
    setRowsOf(rows_, rows);
}

}  // namespace Quendle
