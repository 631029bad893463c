/*
 * Feeds the top memory users to QML, with texts that arrive already formatted; the `amount` role
 * reads the user's memory text.
 */
#include "Quendle/views/TopUserList.h"

#include "Quendle/views/ViewSupport.h"

namespace Quendle {

using ViewSupport::q;

TopUserList::TopUserList(QObject* parent) : KeyedRows(QMetaEnum::fromType<Role>(), parent) {}

QVariant TopUserList::read(const MeasureRules::TopUser& user, Role role) {
    switch (role) {
        case Role::name: return q(user.name);
        // Without a path the role is an empty string, which leaves the view the symbol to show.
        case Role::path: return user.path ? q(*user.path) : QString();
        case Role::symbol: return q(user.symbol);
        case Role::cpu: return q(user.cpu);
        case Role::amount: return q(user.memory);
        case Role::accessible: return q(user.accessibility);
    }
    return {};
}

void TopUserList::setRows(const std::vector<MeasureRules::TopUser>& users) {
    QList<std::pair<QString, MeasureRules::TopUser>> rows;
    // The group key, not the name, identifies a row, so two groups with the same name stay apart.
    for (const auto& u : users) rows.append({q(u.key), u});
    setRowsOf(rows_, rows);
}

}  // namespace Quendle
