#pragma once
// The other apps using memory for a QML Repeater, keyed by group key; `accessible` is the row read
// as one element.

#include <vector>

#include "Quendle/views/KeyedRows.h"
#include "Quendle/views/MeasureRules.h"

namespace Quendle {

class TopUserList : public Quendle::KeyedRows {
    Q_OBJECT
public:
    enum class Role { name = firstRole, path, symbol, cpu, amount, accessible };
    Q_ENUM(Role)

    explicit TopUserList(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override { return dataOf(rows_, index, role); }
    void setRows(const std::vector<MeasureRules::TopUser>& users);

private:
    static QVariant read(const MeasureRules::TopUser& user, Role role);
    Rows<MeasureRules::TopUser, Role> rows_{&read};
};

}  // namespace Quendle
