#pragma once
// The history chart's x axis marks for a QML Repeater, keyed by their time.

#include <vector>

#include "Quendle/views/HistoryChart.h"
#include "Quendle/views/KeyedRows.h"

namespace Quendle {

class TickList : public Quendle::KeyedRows {
    Q_OBJECT
public:
    enum class Role { fraction = firstRole, label };
    Q_ENUM(Role)

    explicit TickList(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override { return dataOf(rows_, index, role); }
    void setRows(const std::vector<HistoryChart::Tick>& ticks);

private:
    static QVariant read(const HistoryChart::Tick& tick, Role role);
    Rows<HistoryChart::Tick, Role> rows_{&read};
};

}  // namespace Quendle
