/*
 * Turns the measured fan cards into keyed rows for QML, converting their text to QString as each
 * role is read.
 */
#include "Quendle/views/FanList.h"

#include "Quendle/views/ViewSupport.h"

namespace Quendle {

using ViewSupport::q;

FanList::FanList(QObject* parent) : KeyedRows(QMetaEnum::fromType<Role>(), parent) {}

QVariant FanList::read(const MeasureRules::FanCard& fan, Role role) {
    switch (role) {
        case Role::name: return q(fan.name);
        case Role::share: return fan.share;
        case Role::speed: return q(fan.speed);
        case Role::caption: return q(fan.caption);
    }
    return {};
}

void FanList::setRows(const std::vector<MeasureRules::FanCard>& fans) {
    QList<std::pair<QString, MeasureRules::FanCard>> rows;
    // The index is the key, so two fans of the same name stay separate rows, and a reordered fan
    // takes over another row.
    for (std::size_t i = 0; i < fans.size(); ++i) rows.append({QString::number(i), fans[i]});
    setRowsOf(rows_, rows);
}

}  // namespace Quendle
