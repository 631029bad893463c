/*
 * Feeds measurement tiles to QML. Both the row key and the symbol come from the tile's kind
 * through the Symbols table, so a kind needs an entry there.
 */
#include "Quendle/views/TileList.h"

#include "Quendle/views/ViewSupport.h"

namespace Quendle {

using ViewSupport::q;

TileList::TileList(QObject* parent) : KeyedRows(QMetaEnum::fromType<Role>(), parent) {}

QVariant TileList::read(const MeasureRules::Tile& tile, Role role) {
    switch (role) {
        case Role::label: return q(tile.label);
        case Role::value: return q(tile.value);
        case Role::sub: return q(tile.sub);
        case Role::alert: return tile.alert;
        case Role::symbol: return q(Symbols::of(tile.kind));
    }
    return {};
}

void TileList::setRows(const std::vector<MeasureRules::Tile>& tiles) {
    QList<std::pair<QString, MeasureRules::Tile>> rows;
    // Keyed by kind, not label, so a reworded label keeps its key; a list should hold one tile per
    // kind.
    for (const auto& t : tiles) rows.append({q(Symbols::name(t.kind)), t});
    setRowsOf(rows_, rows);
}

}  // namespace Quendle
