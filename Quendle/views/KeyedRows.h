#pragma once
// A list of rows for a QML Repeater, each row keyed by what it shows and carrying its values in
// named roles. A new list of rows changes the model as KeyedList changes its keys (inserts,
// removes, moves) and then announces the roles whose values changed in the rows that stayed, so a
// delegate lives as long as its key does and its Behaviors run from the old values to the new.

#include <QtQml/qqmlregistration.h>
#include <QByteArrayList>
#include <QHash>
#include <QVariantList>

#include "Quendle/views/KeyedList.h"

namespace Quendle {

// The base is named in full, so that the QML type information finds it (and `count`).
class KeyedRows : public Quendle::KeyedList {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the view models")
public:
    // A row: its key and one value per role, in the order of the roles.
    struct Row {
        QString key;
        QVariantList values;
    };

    // The roles after "key", by name.
    explicit KeyedRows(QByteArrayList roles, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Makes the rows these (no key twice), in order.
    void setRows(const QList<Row>& rows);

private:
    QByteArrayList roles_;
    QHash<QString, QVariantList> values_;
};

}  // namespace Quendle
