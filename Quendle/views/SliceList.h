#pragma once
// The memory bar's slices for a QML Repeater, keyed by slice id (the group key, or "other"), each
// with its colour's opacity for its place in the bar and its amount written out.

#include <vector>

#include "Quendle/views/KeyedRows.h"
#include "Quendle/views/MeasureRules.h"

namespace Quendle {

class SliceList : public Quendle::KeyedRows {
    Q_OBJECT
public:
    enum class Role { name = firstRole, bytes, path, symbol, alpha, amount };
    Q_ENUM(Role)

    // A slice where the bar shows it: the primary colour's opacity follows its position.
    struct Row {
        MeasureRules::Slice slice;
        double alpha = 0;
    };

    explicit SliceList(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override { return dataOf(rows_, index, role); }
    void setRows(const std::vector<MeasureRules::Slice>& slices);

private:
    static QVariant read(const Row& row, Role role);
    Rows<Row, Role> rows_{&read};
};

}  // namespace Quendle
