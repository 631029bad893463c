#pragma once
// A list of string keys for a QML Repeater that changes by inserting, removing and moving rows, so
// that a delegate lives as long as its key stays in the list (a card keeps its state and its
// animations across refreshes).

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QStringList>

namespace Quendle {

class KeyedList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by PopoverModel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(keys_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return {{Qt::UserRole, "key"}}; }

    int count() const { return int(keys_.size()); }
    const QStringList& keys() const { return keys_; }
    // Makes the list equal to `keys` (which holds no key twice) with the fewest row changes.
    void setKeys(const QStringList& keys);

signals:
    void countChanged();

private:
    QStringList keys_;
};

}  // namespace Quendle
