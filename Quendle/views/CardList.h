#pragma once
// The recommendation cards for a QML Repeater: one row per finding, keyed by its id as KeyedRows
// keys its rows, so that a card keeps its state and its animations across refreshes; the card's
// content is in the row's roles, announced when it changes.

#include <QList>
#include <QPair>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "Quendle/views/KeyedRows.h"

namespace Quendle {

// The base is named in full, so that the QML type information finds it (and `count`).
class CardList : public Quendle::KeyedRows {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by PopoverModel")
public:
    // The roles after "key" are named after the content's entries. A missing entry reads as an
    // empty text, false or 0; hasShare tells whether the card has a share of memory.
    explicit CardList(QObject* parent = nullptr);

    // Makes the rows those of `cards` (id and content, no id twice), in order.
    void setCards(const QList<QPair<QString, QVariantMap>>& cards);
};

}  // namespace Quendle
