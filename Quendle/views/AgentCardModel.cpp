#include "Quendle/views/AgentCardModel.h"

#include <QClipboard>
#include <QPointer>
#include <QGuiApplication>
#include <QTimer>

namespace Quendle {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

AgentCardModel::AgentCardModel(QObject* parent)
    : QObject(parent), setups_(Settings::setups(Settings::executablePath())) {}

QVariantList AgentCardModel::setups() const {
    QVariantList out;
    for (const auto& s : setups_)
        out << QVariantMap{{"name", q(s.name)}, {"text", q(s.text)}, {"tooltip", q(Settings::tooltip(s.name))}};
    return out;
}

QString AgentCardModel::copied() const { return copied_.name() ? q(*copied_.name()) : QString(); }
QString AgentCardModel::title(const QString& name) const { return q(copied_.title(name.toStdString())); }

void AgentCardModel::defaultSchedule(int ms, QObject* context, std::function<void()> run) {
    QTimer::singleShot(ms, Qt::PreciseTimer, context, std::move(run));
}

AgentCardModel::Schedule& AgentCardModel::schedule() {
    static Schedule s = &AgentCardModel::defaultSchedule;
    return s;
}

void AgentCardModel::press(const QString& name) {
    const auto it = std::find_if(setups_.begin(), setups_.end(), [&](const auto& s) { return q(s.name) == name; });
    if (it == setups_.end()) return;
    if (auto* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(q(it->text));
    }
    const auto token = copied_.press(it->name);
    emit copiedChanged();
    // The reset belongs to the application, not to the card: it runs even when the panel has
    // closed, and then finds nothing to clear.
    QPointer<AgentCardModel> self(this);
    schedule()(2000, QCoreApplication::instance(), [self, token] {
        if (!self) return;
        const auto before = self->copied_.name();
        self->copied_.expire(token);
        if (self->copied_.name() != before) emit self->copiedChanged();
    });
}

}  // namespace Quendle
