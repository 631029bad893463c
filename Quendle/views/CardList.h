#pragma once
// The recommendation cards for a QML Repeater: one row per finding, keyed by its id as KeyedList
// keys its rows, so that a card keeps its state and its animations across refreshes; the card's
// content is in the row's roles, announced when it changes.

#include <QHash>
#include <QList>
#include <QPair>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "Quendle/views/KeyedList.h"

namespace Quendle {

class CardList : public KeyedList {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by PopoverModel")
public:
    using KeyedList::KeyedList;

    // The roles after "key", by the names of the content's entries. A missing entry reads as an
    // empty text, false or 0; hasShare tells whether the card has a share of memory.
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Makes the rows those of `cards` (id and content, no id twice), in order.
    void setCards(const QList<QPair<QString, QVariantMap>>& cards);

private:
    QHash<QString, QVariantMap> content_;
};

}  // namespace Quendle
