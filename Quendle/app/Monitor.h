#pragma once
// The application's single state object. It lives on the Qt main thread, owns the Sampler and the
// Advisor (each works on its own worker thread), keeps everything the popover and the tray icon
// show, and runs the polling loop that decides when to measure next.
//
// Every property notifies only on a real change (the type's own equality). Every asynchronous
// operation runs its work off the main thread and continues on the main thread; the main thread
// never waits for the Sampler, the Advisor, the history file or a fix. A monitor destroyed while
// such work runs is never touched by it: the continuation is dropped.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Corvane/History.h"
#include "Corvane/MachineInfo.h"
#include "Corvane/Model.h"
#include "Corvane/NetCounters.h"
#include "Corvane/Sampler.h"
#include "Corvane/Sensors.h"
#include "Corvane/Snapshot.h"
#include "Corvane/Verdict.h"

namespace Quendle {

class Monitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(OptionalSnapshot snapshot READ snapshot NOTIFY snapshotChanged)
    Q_PROPERTY(OptionalDiagnosis diagnosis READ diagnosis NOTIFY diagnosisChanged)
    // A QVariant needs a default-constructible type, which ModelState is not: the property holds
    // it in an optional that is always set.
    Q_PROPERTY(OptionalModelState modelState READ modelStateValue NOTIFY modelStateChanged)
    Q_PROPERTY(OptionalDate lastUpdated READ lastUpdated NOTIFY lastUpdatedChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(OptionalString note READ note NOTIFY noteChanged)
    Q_PROPERTY(ActionStates actionStates READ actionStates WRITE setActionStates NOTIFY actionStatesChanged)
    Q_PROPERTY(OptionalNetRate net READ net NOTIFY netChanged)
    Q_PROPERTY(SensorReading sensors READ sensors NOTIFY sensorsChanged)
    Q_PROPERTY(History history READ history NOTIFY historyChanged)
    Q_PROPERTY(bool isOpen READ isOpen WRITE setOpen NOTIFY isOpenChanged)

public:
    // The state of one finding's fix; a finding without an entry is idle.
    struct ActionState {
        enum class Kind { working, failed, confirming };
        Kind kind = Kind::confirming;
        std::string text;  // the progress label (working) or the failure sentence (failed)

        static ActionState working(std::string t) { return {Kind::working, std::move(t)}; }
        static ActionState failed(std::string t) { return {Kind::failed, std::move(t)}; }
        static ActionState confirming() { return {Kind::confirming, {}}; }
        bool operator==(const ActionState&) const = default;
    };
    using ActionStates = std::map<std::string, ActionState>;
    using OptionalSnapshot = std::optional<Corvane::Snapshot>;
    using OptionalDiagnosis = std::optional<Corvane::Diagnosis>;
    using OptionalNetRate = std::optional<Corvane::NetRate>;
    using OptionalDate = std::optional<double>;  // seconds since 2001-01-01 00:00:00 UTC
    using OptionalString = std::optional<std::string>;
    using OptionalModelState = std::optional<Corvane::ModelState>;
    using SensorReading = Corvane::SensorReading;
    using History = Corvane::History;

    // The outcome of a fix: whether it succeeded, and the one sentence to show.
    struct Outcome {
        bool ok = false;
        std::string message;
    };

    // Everything the monitor reads the world through. `live(arguments)` is the real machine;
    // tests replace single members (a fake clock, sampler, advisor, fix runner, file place).
    // Members marked "worker" are called off the main thread, one call at a time per member
    // (`cached` and `needsWords` share one worker, so they never overlap either), except
    // `performAction`: fixes of different findings may run at the same time.
    struct Dependencies {
        std::vector<std::string> arguments;  // the process arguments ("--demo" is read here)
        std::function<double()> now;         // wall clock, seconds since the reference date
        Corvane::PID ownPID = 0;
        // Worker: one measurement without the given process; the running apps that may be quit
        // come from the measurement's own pass over the processes.
        std::function<Corvane::Snapshot(Corvane::PID)> sample;
        std::function<void()> prewarm;                                                      // main thread
        std::function<std::optional<Corvane::Diagnosis>(const Corvane::Snapshot&)> cached;  // worker
        std::function<bool(const Corvane::Snapshot&)> needsWords;                           // worker
        std::function<Corvane::Diagnosis(const Corvane::Snapshot&)> advise;                 // worker
        std::function<Corvane::ModelState()> modelState;
        std::function<Corvane::NetCounters()> readNet;
        std::function<Corvane::SensorReading()> readSensors;
        std::function<std::string()> historyPath;  // creates the folder, gives history.json's path;
                                                   // main thread at launch, then worker (the writes)
        std::function<Outcome(const Corvane::Action&)> performAction;  // worker; Actions::perform
        int pollMilliseconds = 1000;                                   // the polling loop's wake interval

        static Dependencies live(std::vector<std::string> arguments);
    };

    explicit Monitor(Dependencies dependencies, QObject* parent = nullptr);
    ~Monitor() override;

    // The one monitor of the app process, held weakly; null until the app stores it.
    static QPointer<Monitor>& shared();
    // The machine, fixed for the process: the demo machine under "--demo", else this machine.
    static const Corvane::MachineInfo& machine();
    // The same for a given argument list (the demo machine when it holds "--demo").
    static const Corvane::MachineInfo& machine(const std::vector<std::string>& arguments);

    const OptionalSnapshot& snapshot() const { return snapshot_; }
    const OptionalDiagnosis& diagnosis() const { return diagnosis_; }
    const Corvane::ModelState& modelState() const { return modelState_; }
    OptionalModelState modelStateValue() const { return modelState_; }
    const OptionalDate& lastUpdated() const { return lastUpdated_; }
    bool isRefreshing() const { return isRefreshing_; }
    const std::optional<std::string>& note() const { return note_; }
    const ActionStates& actionStates() const { return actionStates_; }
    const OptionalNetRate& net() const { return net_; }
    const Corvane::SensorReading& sensors() const { return sensors_; }
    const Corvane::History& history() const { return history_; }
    bool isOpen() const { return isOpen_; }
    double nextDue() const { return nextDue_; }
    bool isDemo() const { return demo_; }
    const std::vector<std::string>& arguments() const { return deps_.arguments; }

    // Shown (true) or hidden (false) by the popover; opening makes a refresh due when the last one
    // is more than 10 seconds old, closing clears the note and every non-working fix state.
    void setOpen(bool open);

    // One measurement and its verdict. Returns at once (calling `done` at once) when a refresh is
    // running; otherwise `done` runs on the main thread after the refresh's closing step.
    void refresh(std::function<void()> done = {});
    // Starts a refresh and returns; the footer's refresh button.
    void refreshNow();

    // The fix flow.
    void ask(const Corvane::Finding& finding);
    void confirm(const Corvane::Finding& finding);
    void cancel(const Corvane::Finding& finding);
    // Runs the fix; `done` gets the outcome on the main thread.
    void perform(const Corvane::Finding& finding, std::function<void(Outcome)> done = {});

    // Written from outside the fix flow by the popover snapshot tool.
    void setActionStates(ActionStates states);

signals:
    void snapshotChanged();
    void diagnosisChanged();
    void modelStateChanged();
    void lastUpdatedChanged();
    void isRefreshingChanged();
    void noteChanged();
    void actionStatesChanged();
    void netChanged();
    void sensorsChanged();
    void historyChanged();
    void isOpenChanged();

private:
    struct Impl;

    void poll();
    void finishRefresh();
    void measureExtras(const Corvane::Snapshot& snapshot);
    void askForWords();
    void saveHistory();

    void setSnapshot(OptionalSnapshot value);
    void setDiagnosis(OptionalDiagnosis value);
    void setModelState(Corvane::ModelState value);
    void setLastUpdated(OptionalDate value);
    void setRefreshing(bool value);
    void setNote(std::optional<std::string> value);
    void setNet(OptionalNetRate value);
    void setSensors(Corvane::SensorReading value);
    void setHistory(Corvane::History value);

    std::unique_ptr<Impl> impl_;
    Dependencies deps_;
    bool demo_ = false;

    OptionalSnapshot snapshot_;
    OptionalDiagnosis diagnosis_;
    Corvane::ModelState modelState_;
    OptionalDate lastUpdated_;
    bool isRefreshing_ = false;
    std::optional<std::string> note_;
    ActionStates actionStates_;
    OptionalNetRate net_;
    Corvane::SensorReading sensors_;
    Corvane::History history_;
    std::optional<Corvane::NetCounters> lastNet_;
    bool isOpen_ = false;
    double nextDue_ = 0;
    bool wording_ = false;
};

}  // namespace Quendle
