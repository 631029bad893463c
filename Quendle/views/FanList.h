/*
 * Declares a list model whose rows hold fan cards; data looks a row up in rows_ and gets the
 * role's value through read.
 */
#pragma once
// The fans for a QML Repeater, keyed by their position.

#include <vector>

#include "Quendle/views/KeyedRows.h"
#include "Quendle/views/MeasureRules.h"

namespace Quendle {

class FanList : public Quendle::KeyedRows {
    Q_OBJECT
public:
    // A role added here needs its case in read, or it yields an empty QVariant.
    enum class Role { name = firstRole, share, speed, caption };
    Q_ENUM(Role)

    explicit FanList(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override { return dataOf(rows_, index, role); }
    void setRows(const std::vector<MeasureRules::FanCard>& fans);

private:
    static QVariant read(const MeasureRules::FanCard& fan, Role role);
    Rows<MeasureRules::FanCard, Role> rows_{&read};
};

}  // namespace Quendle
