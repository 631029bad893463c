/*
 * Feeds the agent set-ups to QML, keyed by name. The tooltip and the titles are worked out from
 * the name when a role is read; the snippet text itself has no role here.
 */
#include "Quendle/views/SetupList.h"

#include <QStringList>

#include "Quendle/views/ViewSupport.h"

namespace Quendle {

using ViewSupport::q;

SetupList::SetupList(QObject* parent) : KeyedRows(QMetaEnum::fromType<Role>(), parent) {}

QVariant SetupList::read(const Settings::Setup& setup, Role role) {
    switch (role) {
        case Role::name: return q(setup.name);
        case Role::toolTip: return q(Settings::tooltip(setup.name));
        // Converted to a QStringList so that QML gets a plain list of strings: for "Codex",
        // "Codex" and "Copied".
        case Role::titles: {
            QStringList titles;
            for (const auto& t : Settings::Copied::titles(setup.name)) titles << q(t);
            return titles;
        }
    }
    return {};
}

void SetupList::setRows(const std::vector<Settings::Setup>& setups) {
    QList<std::pair<QString, Settings::Setup>> rows;
    for (const auto& s : setups) rows.append({q(s.name), s});
    setRowsOf(rows_, rows);
}

}  // namespace Quendle
