/*
 * Publishes role names from an enum and turns a new key list into row changes followed by per-role
 * change signals.
 */
#include "Quendle/views/KeyedRows.h"

#include <QSet>

namespace Quendle {

KeyedRows::KeyedRows(QMetaEnum roles, QObject* parent) : KeyedList(parent), roles_(roles) {}

QHash<int, QByteArray> KeyedRows::roleNames() const {
    QHash<int, QByteArray> names = KeyedList::roleNames();
    for (int i = 0; i < roles_.keyCount(); ++i) names.insert(roles_.value(i), roles_.key(i));
    return names;
}

void KeyedRows::placeKeys(const QStringList& keys, const std::function<bool(const QString& key, int role)>& changed) {
    // Copied before setKeys replaces the list; afterwards, kept and new rows could not be told
    // apart.
    const QSet<QString> before(this->keys().cbegin(), this->keys().cend());
    setKeys(keys);
    for (int i = 0; i < count(); ++i) {
        const QString& key = this->keys().at(i);
        // New rows are skipped: setRowsOf's `changed` dereferences the key's old row, which they
        // lack.
        if (!before.contains(key)) continue;
        QList<int> roles;
        for (int r = 0; r < roles_.keyCount(); ++r)
            if (changed(key, roles_.value(r))) roles << roles_.value(r);
        if (!roles.isEmpty()) emit dataChanged(index(i), index(i), roles);
    }
}

}  // namespace Quendle
