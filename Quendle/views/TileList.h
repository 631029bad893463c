#pragma once
// Measurement tiles for a QML Repeater, keyed by the kind each measures, with that kind's symbol.

#include <vector>

#include "Quendle/views/KeyedRows.h"
#include "Quendle/views/MeasureRules.h"

namespace Quendle {

class TileList : public Quendle::KeyedRows {
    Q_OBJECT
public:
    enum class Role { label = firstRole, value, sub, alert, symbol };
    Q_ENUM(Role)

    explicit TileList(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override { return dataOf(rows_, index, role); }
    void setRows(const std::vector<MeasureRules::Tile>& tiles);

private:
    static QVariant read(const MeasureRules::Tile& tile, Role role);
    Rows<MeasureRules::Tile, Role> rows_{&read};
};

}  // namespace Quendle
