#pragma once
// The agents card's set-ups for a QML Repeater, keyed by name: the button's tooltip and every title
// it may read.

#include <vector>

#include "Quendle/views/KeyedRows.h"
#include "Quendle/views/Settings.h"

namespace Quendle {

class SetupList : public Quendle::KeyedRows {
    Q_OBJECT
public:
    // `titles` is a list of texts.
    enum class Role { name = firstRole, toolTip, titles };
    Q_ENUM(Role)

    explicit SetupList(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override { return dataOf(rows_, index, role); }
    void setRows(const std::vector<Settings::Setup>& setups);

private:
    static QVariant read(const Settings::Setup& setup, Role role);
    Rows<Settings::Setup, Role> rows_{&read};
};

}  // namespace Quendle
