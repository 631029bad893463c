#include "Quendle/views/KeyedRows.h"

#include <utility>

namespace Quendle {

namespace {
constexpr int firstRole = Qt::UserRole + 1;
}

KeyedRows::KeyedRows(QByteArrayList roles, QObject* parent) : KeyedList(parent), roles_(std::move(roles)) {}

QVariant KeyedRows::data(const QModelIndex& index, int role) const {
    if (role == Qt::UserRole) return KeyedList::data(index, role);
    const int at = role - firstRole;
    if (!index.isValid() || index.row() >= count() || at < 0 || at >= roles_.size()) return {};
    return values_.value(keys().at(index.row())).value(at);
}

QHash<int, QByteArray> KeyedRows::roleNames() const {
    QHash<int, QByteArray> names = KeyedList::roleNames();
    for (int i = 0; i < roles_.size(); ++i) names.insert(firstRole + i, roles_.at(i));
    return names;
}

void KeyedRows::setRows(const QList<Row>& rows) {
    QHash<QString, QVariantList> values;
    QStringList keys;
    for (const auto& row : rows) {
        keys << row.key;
        values.insert(row.key, row.values);
    }
    const QHash<QString, QVariantList> before = std::exchange(values_, std::move(values));
    setKeys(keys);
    for (int i = 0; i < count(); ++i) {
        const auto old = before.constFind(this->keys().at(i));
        if (old == before.constEnd()) continue;
        const QVariantList& now = values_.value(this->keys().at(i));
        QList<int> changed;
        for (int r = 0; r < roles_.size(); ++r)
            if (old->value(r) != now.value(r)) changed << firstRole + r;
        if (!changed.isEmpty()) emit dataChanged(index(i), index(i), changed);
    }
}

}  // namespace Quendle
