/*
 * Feeds gauges to QML: setRows pairs each ring with its label as key and hands the list to the
 * KeyedRows base, and read answers one role of one stored ring.
 */
#include "Quendle/views/RingList.h"

#include "Quendle/views/ViewSupport.h"

namespace Quendle {

using ViewSupport::q;

RingList::RingList(QObject* parent) : KeyedRows(QMetaEnum::fromType<Role>(), parent) {}

QVariant RingList::read(const MeasureRules::Ring& ring, Role role) {
    switch (role) {
        case Role::label: return q(ring.label);
        case Role::share: return ring.share;
        case Role::value: return q(ring.value);
        case Role::alert: return ring.alert;
    }
    // Reached only by a role outside the enum, which reads as an invalid QVariant.
    return {};
}

void RingList::setRows(const std::vector<MeasureRules::Ring>& rings) {
    QList<std::pair<QString, MeasureRules::Ring>> rows;
    for (const auto& r : rings) rows.append({q(r.label), r});
    setRowsOf(rows_, rows);
}

}  // namespace Quendle
