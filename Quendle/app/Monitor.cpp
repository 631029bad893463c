#include "Quendle/app/Monitor.h"

#include <QMetaObject>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "Corvane/Advisor.h"
#include "Corvane/Format.h"
#include "Corvane/Rules.h"
#include "Corvane/platform/Platform.h"
#include "Quendle/core/Demo.h"
#include "Quendle/core/HistoryFile.h"
#include "Quendle/core/Actions.h"

namespace Quendle {

namespace {

constexpr double kOpenRefreshAge = 10;              // seconds; an older measurement is renewed on opening
constexpr double kOpenInterval = 30;                // seconds between refreshes while the popover is shown
constexpr double kClosedInterval = 180;             // ... and while it is hidden
constexpr Corvane::Bytes kNotedGain = 536'870'912;  // 512 MiB: a smaller gain is not worth a mention

bool hasDemoFlag(const std::vector<std::string>& arguments) {
    for (const auto& a : arguments)
        if (a == "--demo") return true;
    return false;
}

// One worker thread running its jobs one at a time, in order. The thread holds the queue, not
// the worker, so dropping the worker never waits for a job that is running: the thread ends
// after it. An idle thread ends at once, and dropping the worker waits for that, so that a
// process that exits next cuts no thread short.
class SerialWorker {
public:
    SerialWorker() : state_(std::make_shared<State>()), thread_([state = state_] { run(*state); }) {}
    ~SerialWorker() {
        bool busy = false;
        {
            std::lock_guard lock(state_->mutex);
            state_->stopping = true;
            state_->jobs.clear();
            busy = state_->busy;
            state_->wake.notify_all();
        }
        if (busy)
            thread_.detach();
        else
            thread_.join();
    }
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void post(std::function<void()> job) {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return;
        state_->jobs.push_back(std::move(job));
        state_->wake.notify_all();
    }

    // Waits until every job posted so far has run.
    void drain() {
        std::unique_lock lock(state_->mutex);
        state_->wake.wait(lock, [&] { return state_->jobs.empty() && !state_->busy; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        bool busy = false;
        bool stopping = false;
    };

    static void run(State& state) {
        std::unique_lock lock(state.mutex);
        for (;;) {
            state.wake.wait(lock, [&] { return state.stopping || !state.jobs.empty(); });
            if (state.jobs.empty()) return;  // stopping, nothing left
            auto job = std::move(state.jobs.front());
            state.jobs.pop_front();
            state.busy = true;
            lock.unlock();
            job();
            job = nullptr;  // whatever the job held is released off the lock
            lock.lock();
            state.busy = false;
            state.wake.notify_all();
        }
    }

    std::shared_ptr<State> state_;
    std::thread thread_;
};

// The way back from a worker to the monitor's thread. The monitor clears `target` when it is
// destroyed; a continuation posted before that is discarded with the monitor's posted events.
struct Relay {
    std::mutex mutex;
    Monitor* target = nullptr;

    template <class F>
    void deliver(F continuation) {
        std::lock_guard lock(mutex);
        if (target) QMetaObject::invokeMethod(target, std::move(continuation), Qt::QueuedConnection);
    }
};

}  // namespace

struct Monitor::Impl {
    std::shared_ptr<Relay> relay = std::make_shared<Relay>();
    SerialWorker sampler;  // sample
    SerialWorker advisor;  // cached, needsWords (and the rules' verdict beside them)
    SerialWorker wording;  // advise: a model call may take many seconds
    SerialWorker files;    // the history file's writes
    QTimer loop;
    std::function<void()> refreshDone;
};

// ---------------------------------------------------------------------------------------------
// Dependencies

Monitor::Dependencies Monitor::Dependencies::live(std::vector<std::string> arguments) {
    Dependencies d;
    d.arguments = std::move(arguments);
    d.now = [] { return Corvane::now(); };
    d.ownPID = Corvane::Platform::processID();
    // The running apps come from the sampler's own pass over the processes: no second pass.
    auto sampler = std::make_shared<Corvane::Sampler>();
    d.sample = [sampler](Corvane::PID exclude) { return sampler->sample(exclude); };
    auto advisor = std::make_shared<Corvane::Advisor>();
    d.prewarm = [advisor] { advisor->prewarm(); };
    d.cached = [advisor](const Corvane::Snapshot& s) { return advisor->cached(s); };
    d.needsWords = [advisor](const Corvane::Snapshot& s) { return advisor->needsWords(s); };
    d.advise = [advisor](const Corvane::Snapshot& s) { return advisor->advise(s); };
    d.modelState = [] { return Corvane::ModelState::current(); };
    d.readNet = [] { return Corvane::NetCounters::read(); };
    d.readSensors = [] { return Corvane::Sensors::read(); };
    d.historyPath = [] { return HistoryFile::url(); };
    d.performAction = [](const Corvane::Action& action) {
        auto result = Actions::perform(action);
        return Outcome{result.ok, std::move(result.message)};
    };
    return d;
}

// ---------------------------------------------------------------------------------------------
// Construction

Monitor::Monitor(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      impl_(std::make_unique<Impl>()),
      deps_(std::move(dependencies)),
      demo_(hasDemoFlag(deps_.arguments)),
      modelState_(deps_.modelState ? deps_.modelState() : Corvane::ModelState::current()) {
    if (!deps_.now) deps_.now = [] { return Corvane::now(); };
    impl_->relay->target = this;

    if (deps_.historyPath) history_ = HistoryFile::load(deps_.historyPath(), deps_.now());

    if (deps_.prewarm) deps_.prewarm();

    // The first pass runs as soon as the event loop is free; nextDue starts at 0, so it refreshes.
    impl_->loop.setInterval(deps_.pollMilliseconds);
    impl_->loop.setTimerType(Qt::CoarseTimer);
    connect(&impl_->loop, &QTimer::timeout, this, &Monitor::poll);
    impl_->loop.start();
    QMetaObject::invokeMethod(this, &Monitor::poll, Qt::QueuedConnection);
}

Monitor::~Monitor() {
    {
        std::lock_guard lock(impl_->relay->mutex);
        impl_->relay->target = nullptr;
    }
    // A history write already handed over still completes, so the last point is not lost; the
    // other workers finish their current job on their own.
    impl_->files.drain();
}

QPointer<Monitor>& Monitor::shared() {
    static QPointer<Monitor> monitor;
    return monitor;
}

const Corvane::MachineInfo& Monitor::machine() {
    static const Corvane::MachineInfo& info = machine(Corvane::Platform::processArguments());
    return info;
}

const Corvane::MachineInfo& Monitor::machine(const std::vector<std::string>& arguments) {
    if (hasDemoFlag(arguments)) return Demo::machine();
    static const Corvane::MachineInfo info = Corvane::MachineInfo::current();
    return info;
}

// ---------------------------------------------------------------------------------------------
// Setters: store every write, tell observers only of a real change

namespace {

// Stores the value and emits the change signal only when it differs by the type's equality.
template <typename T>
void assign(Monitor& monitor, T& field, T value, void (Monitor::*changed)()) {
    const bool differs = !(value == field);
    field = std::move(value);
    if (differs) (monitor.*changed)();
}

}  // namespace

void Monitor::setSnapshot(OptionalSnapshot value) {
    assign(*this, snapshot_, std::move(value), &Monitor::snapshotChanged);
}

void Monitor::setDiagnosis(OptionalDiagnosis value) {
    assign(*this, diagnosis_, std::move(value), &Monitor::diagnosisChanged);
}

void Monitor::setModelState(Corvane::ModelState value) {
    assign(*this, modelState_, std::move(value), &Monitor::modelStateChanged);
}

void Monitor::setLastUpdated(OptionalDate value) {
    assign(*this, lastUpdated_, std::move(value), &Monitor::lastUpdatedChanged);
}

void Monitor::setRefreshing(bool value) {
    assign(*this, isRefreshing_, std::move(value), &Monitor::isRefreshingChanged);
}

void Monitor::setNote(std::optional<std::string> value) {
    assign(*this, note_, std::move(value), &Monitor::noteChanged);
}

void Monitor::setActionStates(ActionStates value) {
    assign(*this, actionStates_, std::move(value), &Monitor::actionStatesChanged);
}

// NaN never equals itself, so a rate that is NaN always counts as a change.
void Monitor::setNet(OptionalNetRate value) { assign(*this, net_, std::move(value), &Monitor::netChanged); }

void Monitor::setSensors(Corvane::SensorReading value) {
    assign(*this, sensors_, std::move(value), &Monitor::sensorsChanged);
}

void Monitor::setHistory(Corvane::History value) {
    assign(*this, history_, std::move(value), &Monitor::historyChanged);
}

// ---------------------------------------------------------------------------------------------
// The polling loop and the popover's opening and closing

void Monitor::poll() {
    if (deps_.now() >= nextDue_) refresh();
}

void Monitor::setOpen(bool open) {
    if (open == isOpen_) return;
    isOpen_ = open;
    emit isOpenChanged();
    if (open) {
        double now = deps_.now();
        if (!lastUpdated_ || now - *lastUpdated_ > kOpenRefreshAge) nextDue_ = now;
    } else {
        setNote(std::nullopt);
        ActionStates kept;
        for (const auto& [id, state] : actionStates_)
            if (state.kind == ActionState::Kind::working) kept.emplace(id, state);
        setActionStates(std::move(kept));
    }
}

// ---------------------------------------------------------------------------------------------
// One refresh

void Monitor::refresh(std::function<void()> done) {
    if (isRefreshing_) {  // nothing is queued and the schedule stays as the running refresh sets it
        if (done) done();
        return;
    }
    setRefreshing(true);
    impl_->refreshDone = std::move(done);

    // Once the measurement is there: the snapshot, the extra readings, the model's state, then the
    // diagnosis (cached or from the rules) and, when it needs them, the model's words.
    auto measured = [this](const Corvane::Snapshot& snapshot) {
        setSnapshot(snapshot);
        setLastUpdated(deps_.now());
        measureExtras(snapshot);
        setModelState(deps_.modelState ? deps_.modelState() : Corvane::ModelState::current());
        impl_->advisor.post(
            [cached = deps_.cached, needsWords = deps_.needsWords, demo = demo_, snapshot, relay = impl_->relay, this] {
                std::optional<Corvane::Diagnosis> diagnosis = cached ? cached(snapshot) : std::nullopt;
                if (!diagnosis) diagnosis = Corvane::Rules::diagnose(snapshot);
                bool words = !demo && needsWords && needsWords(snapshot);
                relay->deliver([this, diagnosis = std::move(*diagnosis), words] {
                    setDiagnosis(diagnosis);
                    if (words) askForWords();
                    finishRefresh();
                });
            });
    };

    if (demo_) {
        measured(Demo::snapshot());
        return;
    }
    impl_->sampler.post([sample = deps_.sample, pid = deps_.ownPID, relay = impl_->relay, measured] {
        Corvane::Snapshot snapshot;
        if (sample) snapshot = sample(pid);
        relay->deliver([measured, snapshot = std::move(snapshot)] { measured(snapshot); });
    });
}

void Monitor::finishRefresh() {
    setRefreshing(false);
    nextDue_ = deps_.now() + (isOpen_ ? kOpenInterval : kClosedInterval);
    if (auto done = std::exchange(impl_->refreshDone, nullptr)) done();
}

void Monitor::refreshNow() {
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// Extra readings and the history file

void Monitor::measureExtras(const Corvane::Snapshot& snapshot) {
    if (demo_) {
        setNet(Corvane::NetRate{2'400'000, 180'000});
        Corvane::SensorReading demo;
        demo.cpu = 88;
        demo.gpu = 61;
        demo.fans = {{5400, 1200, 6000}, {5600, 1200, 6000}};
        setSensors(std::move(demo));
        setHistory(Demo::history());
        return;
    }

    auto counters = deps_.readNet ? deps_.readNet() : Corvane::NetCounters::read();
    if (lastNet_) setNet(Corvane::NetRate::from(*lastNet_, counters));
    lastNet_ = counters;
    setSensors(deps_.readSensors ? deps_.readSensors() : Corvane::Sensors::read());

    Corvane::HistoryPoint point;
    point.t = deps_.now();
    Corvane::Bytes total = snapshot.memory.total == 0 ? 1 : snapshot.memory.total;
    point.memory = static_cast<double>(snapshot.memory.used()) / static_cast<double>(total);
    point.cpu = snapshot.cpu.busy;
    point.swap = static_cast<double>(snapshot.swap.used);
    point.down = net_ ? net_->down : 0;
    point.up = net_ ? net_->up : 0;
    point.temp = sensors_.cpu;
    Corvane::History history = history_;
    history.add(point);
    setHistory(std::move(history));
    saveHistory();
}

void Monitor::saveHistory() {
    if (!deps_.historyPath) return;
    // Written off the main thread: the write waits for the disk (fsync). Writes keep their order.
    impl_->files.post([path = deps_.historyPath, history = history_] { HistoryFile::save(history, path()); });
}

// ---------------------------------------------------------------------------------------------
// Model wording

void Monitor::askForWords() {
    if (wording_ || !snapshot_ || !deps_.advise) return;
    wording_ = true;
    impl_->wording.post([advise = deps_.advise, snapshot = *snapshot_, relay = impl_->relay, this] {
        advise(snapshot);  // the advisor keeps the worded answer in its cache
        relay->deliver([this] {
            wording_ = false;
            if (!snapshot_) return;
            // The snapshot may be newer than the one advised: its cache entry decides.
            impl_->advisor.post([cached = deps_.cached, current = *snapshot_, relay = impl_->relay, this] {
                auto diagnosis = cached ? cached(current) : std::nullopt;
                if (!diagnosis) return;
                relay->deliver([this, diagnosis = std::move(*diagnosis)] { setDiagnosis(diagnosis); });
            });
        });
    });
}

// ---------------------------------------------------------------------------------------------
// The fix flow

void Monitor::ask(const Corvane::Finding& finding) {
    if (!finding.action) return;
    if (finding.action->kind == Corvane::Action::Kind::openStorageSettings) {
        QMetaObject::invokeMethod(
            this, [this, finding] { perform(finding); }, Qt::QueuedConnection);
        return;
    }
    ActionStates states;
    for (const auto& [id, state] : actionStates_)
        if (state.kind != ActionState::Kind::confirming) states.emplace(id, state);
    states[finding.id] = ActionState::confirming();
    setActionStates(std::move(states));
}

void Monitor::confirm(const Corvane::Finding& finding) {
    QMetaObject::invokeMethod(
        this, [this, finding] { perform(finding); }, Qt::QueuedConnection);
}

void Monitor::cancel(const Corvane::Finding& finding) {
    ActionStates states = actionStates_;
    states.erase(finding.id);
    setActionStates(std::move(states));
}

void Monitor::perform(const Corvane::Finding& finding, std::function<void(Outcome)> done) {
    if (!finding.action) {
        if (done) done({false, "There's nothing to run."});
        return;
    }
    const Corvane::Action action = *finding.action;
    const std::string id = finding.id;
    ActionStates states = actionStates_;
    states[id] = ActionState::working(Actions::progressText(action));
    setActionStates(std::move(states));
    // Without a measurement from before the fix there is nothing to compare with: the whole of
    // the free memory would count as freed by it.
    const std::optional<Corvane::Bytes> before =
        snapshot_ ? std::optional<Corvane::Bytes>(snapshot_->memory.free) : std::nullopt;

    auto finished = [this, id, before, done](Outcome outcome) {
        if (!outcome.ok) {
            ActionStates states = actionStates_;
            states[id] = ActionState::failed(outcome.message);
            setActionStates(std::move(states));
            if (done) done(std::move(outcome));
            return;
        }
        ActionStates states = actionStates_;
        states.erase(id);
        setActionStates(std::move(states));
        refresh([this, text = std::move(outcome.message), before, done] {
            std::string message = text;
            if (before && snapshot_ && snapshot_->memory.free > *before) {
                Corvane::Bytes gain = snapshot_->memory.free - *before;
                if (gain >= kNotedGain) message += " " + Corvane::Format::memory(gain) + " more memory is free now.";
            }
            setNote(message);
            if (done) done({true, message});
        });
    };

    // Each fix on its own thread: a fix may wait for minutes, and two fixes may run at once.
    std::thread([run = deps_.performAction, action, relay = impl_->relay, finished] {
        Outcome outcome = run ? run(action) : Outcome{false, "There's nothing to run."};
        relay->deliver([finished, outcome = std::move(outcome)] { finished(outcome); });
    }).detach();
}

}  // namespace Quendle
