#pragma once
// The base of the view models' lists for a QML Repeater: rows keyed by what they show, each a typed
// row read role by role. A list names its roles in an enum (`Role`, a Q_ENUM, from `firstRole`
// on), whose keys are the roles' names in QML, and reads a row's role in one switch over the row's
// fields. A new list of rows changes the model as KeyedList changes its keys (inserts, removes,
// moves) and then announces the roles whose values changed in the rows that stayed, so a delegate
// lives as long as its key does and its Behaviors run from the old values to the new.

#include <QtQml/qqmlregistration.h>
#include <QHash>
#include <QMetaEnum>

#include <functional>
#include <utility>

#include "Quendle/views/KeyedList.h"

namespace Quendle {

// The base is named in full, so that the QML type information finds it (and `count`).
class KeyedRows : public Quendle::KeyedList {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the view models")
public:
    // The first of a list's own roles, after "key".
    static constexpr int firstRole = Qt::UserRole + 1;

    // "key", then the keys of the list's role enum.
    QHash<int, QByteArray> roleNames() const override;

protected:
    // `roles`: the list's role enum.
    KeyedRows(QMetaEnum roles, QObject* parent);

    // A list's rows by key, and the switch that reads a role of one.
    template <typename Row, typename Role>
    struct Rows {
        using Read = QVariant (*)(const Row&, Role);
        explicit Rows(Read read) : read(read) {}
        Read read;
        QHash<QString, Row> byKey;
    };

    // The role of the row at `index`: "key" as KeyedList reads it, the others through `rows.read`.
    template <typename Row, typename Role>
    QVariant dataOf(const Rows<Row, Role>& rows, const QModelIndex& index, int role) const {
        if (role < firstRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) return KeyedList::data(index, role);
        const auto row = rows.byKey.constFind(keys().at(index.row()));
        return row == rows.byKey.constEnd() ? QVariant() : rows.read(*row, Role(role));
    }

    // Makes the rows `next` (key and row, no key twice), in order.
    template <typename Row, typename Role>
    void setRowsOf(Rows<Row, Role>& rows, const QList<std::pair<QString, Row>>& next) {
        QHash<QString, Row> now;
        QStringList keys;
        for (const auto& [key, row] : next) {
            keys << key;
            now.insert(key, row);
        }
        const QHash<QString, Row> before = std::exchange(rows.byKey, std::move(now));
        placeKeys(keys, [&](const QString& key, int role) {
            return rows.read(*before.constFind(key), Role(role)) != rows.read(*rows.byKey.constFind(key), Role(role));
        });
    }

private:
    // Makes the keys `keys`, then announces, in each row that was there before, the roles for
    // which `changed(key, role)` holds.
    void placeKeys(const QStringList& keys, const std::function<bool(const QString& key, int role)>& changed);

    QMetaEnum roles_;
};

}  // namespace Quendle
