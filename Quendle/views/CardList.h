#pragma once
// The recommendation cards for a QML Repeater: one row per finding, keyed by its id as KeyedRows
// keys its rows, so that a card keeps its state and its animations across refreshes; the card's
// content is in the row's roles, announced when it changes.

#include <QList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "Quendle/views/KeyedRows.h"
#include "Quendle/views/Recommendation.h"

namespace Quendle {

// The base is named in full, so that the QML type information finds it (and `count`).
class CardList : public Quendle::KeyedRows {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by PopoverModel")
public:
    // `row` is a Recommendation.Row; `hasShare` tells whether the card has a share of memory.
    enum class Role {
        title = firstRole,
        detail,
        impact,
        impactLabel,
        accessibility,
        row,
        fixTitle,
        confirmTitle,
        question,
        stateText,
        askCopied,
        iconPath,
        iconSymbol,
        hasShare,
        share,
        shareText,
    };
    Q_ENUM(Role)

    // One card's content.
    struct Card {
        QString id;
        QString title;
        QString detail;
        QString impact;
        QString impactLabel;
        QString accessibility;
        Recommendation::Row row = Recommendation::Row::AskAI;
        QString fixTitle;      // with a fix
        QString confirmTitle;  // with a fix
        QString question;      // while confirming
        QString stateText;     // while working or failed
        bool askCopied = false;
        QString iconPath;
        QString iconSymbol;
        std::optional<double> share;  // of memory
        QString shareText;            // with a share
    };

    explicit CardList(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override { return dataOf(rows_, index, role); }
    // Makes the rows these cards (no id twice), in order.
    void setRows(const QList<Card>& cards);

private:
    static QVariant read(const Card& card, Role role);
    Rows<Card, Role> rows_{&read};
};

}  // namespace Quendle
