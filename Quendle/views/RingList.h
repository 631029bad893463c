#pragma once
// The gauges for a QML Repeater, keyed by label (memory, CPU, disk).

#include <vector>

#include "Quendle/views/KeyedRows.h"
#include "Quendle/views/MeasureRules.h"

namespace Quendle {

class RingList : public Quendle::KeyedRows {
    Q_OBJECT
public:
    enum class Role { label = firstRole, share, value, alert };
    Q_ENUM(Role)

    explicit RingList(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override { return dataOf(rows_, index, role); }
    void setRows(const std::vector<MeasureRules::Ring>& rings);

private:
    static QVariant read(const MeasureRules::Ring& ring, Role role);
    Rows<MeasureRules::Ring, Role> rows_{&read};
};

}  // namespace Quendle
