/*
 * Feeds the memory bar's slices to QML, keyed by slice id. Opacity depends on a slice's position,
 * so setRows works it out and stores it with the slice, while read only formats the amount.
 */
#include "Quendle/views/SliceList.h"

#include "Corvane/Format.h"
#include "Quendle/views/ViewSupport.h"

namespace Quendle {

using ViewSupport::q;

SliceList::SliceList(QObject* parent) : KeyedRows(QMetaEnum::fromType<Role>(), parent) {}

QVariant SliceList::read(const Row& row, Role role) {
    const MeasureRules::Slice& s = row.slice;
    switch (role) {
        case Role::name: return q(s.name);
        // QML numbers are doubles; whole byte counts stay exact up to 2^53.
        case Role::bytes: return double(s.bytes);
        // A slice without a path reads as an empty string, so QML need not handle undefined.
        case Role::path: return s.path ? q(*s.path) : QString();
        case Role::symbol: return q(s.symbol);
        case Role::alpha: return row.alpha;
        case Role::amount: return q(Corvane::Format::memory(s.bytes));
    }
    return {};
}

void SliceList::setRows(const std::vector<MeasureRules::Slice>& slices) {
    QList<std::pair<QString, Row>> rows;
    for (std::size_t i = 0; i < slices.size(); ++i)
        rows.append({q(slices[i].id), {slices[i], MeasureRules::sliceOpacity(i)}});
    setRowsOf(rows_, rows);
}

}  // namespace Quendle
