#include "Quendle/views/AgentCardModel.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QPointer>
#include <QGuiApplication>

#include "Quendle/app/Later.h"
#include "Quendle/views/ViewSupport.h"

namespace Quendle {

using ViewSupport::q;

AgentCardModel::AgentCardModel(QObject* parent)
    : QObject(parent), setups_(Settings::setups(Settings::executablePath())), list_(new SetupList(this)) {
    list_->setRows(setups_);
}

QString AgentCardModel::copied() const { return copied_.name() ? q(*copied_.name()) : QString(); }
QString AgentCardModel::title(const QString& name) const { return q(copied_.title(name.toStdString())); }

void AgentCardModel::press(const QString& name) {
    const auto it = std::find_if(setups_.begin(), setups_.end(), [&](const auto& s) { return q(s.name) == name; });
    // An unknown name changes neither the clipboard nor the copied mark.
    if (it == setups_.end()) return;
    if (auto* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(q(it->text));
    }
    const auto token = copied_.press(it->name);
    emit copiedChanged();
    // The reset belongs to the application, not to the card: it runs even when the panel has
    // closed (and its card with it), and then finds nothing to clear.
    QPointer<AgentCardModel> self(this);
    Later::schedule(2000, nullptr, [self, token] {
        if (!self) return;
        // Expiring may leave the mark as it was, so bindings are notified only when the name
        // differs afterwards.
        const auto before = self->copied_.name();
        self->copied_.expire(token);
        if (self->copied_.name() != before) emit self->copiedChanged();
    });
}

}  // namespace Quendle
