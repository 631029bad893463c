// Placeholder so that the rest of the app builds against the monitor's interface; the polling
// loop, the refresh and the fix flow replace it.
#include "Quendle/app/Monitor.h"

#include "Corvane/Rules.h"
#include "Quendle/agent/Demo.h"

namespace Quendle {

struct Monitor::Impl {};

Monitor::Dependencies Monitor::Dependencies::live(std::vector<std::string> arguments) {
    Dependencies d;
    d.arguments = std::move(arguments);
    return d;
}

Monitor::Monitor(Dependencies dependencies, QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>()), deps_(std::move(dependencies)),
      modelState_(Corvane::ModelState::current()) {
    for (const auto& a : deps_.arguments) demo_ = demo_ || a == "--demo";
}

Monitor::~Monitor() = default;

QPointer<Monitor>& Monitor::shared() {
    static QPointer<Monitor> monitor;
    return monitor;
}

const Corvane::MachineInfo& Monitor::machine() {
    static const Corvane::MachineInfo info = Corvane::MachineInfo::current();
    return info;
}

void Monitor::setOpen(bool open) {
    if (open == isOpen_) return;
    isOpen_ = open;
    emit isOpenChanged();
}

void Monitor::refresh(std::function<void()> done) {
    if (demo_) {
        snapshot_ = Demo::snapshot();
        diagnosis_ = Corvane::Rules::diagnose(*snapshot_);
        emit snapshotChanged();
        emit diagnosisChanged();
    }
    if (done) done();
}

void Monitor::refreshNow() { refresh(); }
void Monitor::ask(const Corvane::Finding&) {}
void Monitor::confirm(const Corvane::Finding&) {}
void Monitor::cancel(const Corvane::Finding&) {}
void Monitor::perform(const Corvane::Finding&, std::function<void(Outcome)> done) {
    if (done) done({false, "There's nothing to run."});
}
void Monitor::setActionStates(ActionStates states) {
    actionStates_ = std::move(states);
    emit actionStatesChanged();
}

}  // namespace Quendle
