/*
 * Turns the current keys into the wanted ones step by step, announcing each row change as the
 * model protocol requires. Keys no longer wanted go first; then a walk from the front moves or
 * inserts keys until the position at hand matches.
 */
#include "Quendle/views/KeyedList.h"

namespace Quendle {

QVariant KeyedList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= keys_.size() || role != Qt::UserRole) return {};
    return keys_.at(index.row());
}

void KeyedList::setKeys(const QStringList& keys) {
    const int before = count();
    // Backwards, so that a removal does not shift the rows still to be visited.
    for (int i = int(keys_.size()) - 1; i >= 0; --i) {
        if (keys.contains(keys_.at(i))) continue;
        beginRemoveRows({}, i, i);
        keys_.removeAt(i);
        endRemoveRows();
    }
    for (int i = 0; i < keys.size(); ++i) {
        if (i < keys_.size() && keys_.at(i) == keys.at(i)) continue;
        // Rows before i already match. From A B C to C A B, C is found at 2 and moved to 0, and
        // the rest then matches.
        const int at = int(keys_.indexOf(keys.at(i), i));
        if (at > i) {
            beginMoveRows({}, at, at, {}, i);
            keys_.move(at, i);
            endMoveRows();
        } else {
            beginInsertRows({}, i, i);
            keys_.insert(i, keys.at(i));
            endInsertRows();
        }
    }
    if (count() != before) emit countChanged();
}

}  // namespace Quendle
