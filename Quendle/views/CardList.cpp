/*
 * Serves the recommendation cards to QML as keyed rows. setRows pairs each card with its id and
 * passes the pairs to the base class together with the kept rows, and read turns one card and a
 * role into the value QML sees.
 */
#include "Quendle/views/CardList.h"

namespace Quendle {

CardList::CardList(QObject* parent) : KeyedRows(QMetaEnum::fromType<Role>(), parent) {}

QVariant CardList::read(const Card& card, Role role) {
    switch (role) {
        case Role::title: return card.title;
        case Role::detail: return card.detail;
        case Role::impact: return card.impact;
        case Role::impactLabel: return card.impactLabel;
        case Role::accessibility: return card.accessibility;
        case Role::row: return int(card.row);
        case Role::fixTitle: return card.fixTitle;
        case Role::confirmTitle: return card.confirmTitle;
        case Role::question: return card.question;
        case Role::stateText: return card.stateText;
        case Role::askCopied: return card.askCopied;
        case Role::iconPath: return card.iconPath;
        case Role::iconSymbol: return card.iconSymbol;
        case Role::hasShare: return card.share.has_value();
        // Without a share this reads 0, the same as a real share of 0; hasShare tells them apart.
        case Role::share: return card.share.value_or(0);
        case Role::shareText: return card.shareText;
    }
    // Reached only by a value outside the enum.
    return {};
}

void CardList::setRows(const QList<Card>& cards) {
    QList<std::pair<QString, Card>> rows;
    for (const Card& c : cards) rows.append({c.id, c});
    setRowsOf(rows_, rows);
}

}  // namespace Quendle
