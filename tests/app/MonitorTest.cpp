// The monitor against a fake clock, sampler, advisor, fix runner and history folder. Workers run
// on real threads; the tests wait for outcomes by running the event loop with a generous bound,
// never for a length of time.
#include <QCoreApplication>
#include <QMetaProperty>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include "Corvane/Rules.h"
#include "Corvane/platform/Platform.h"
#include "Quendle/core/Demo.h"
#include "Quendle/core/HistoryFile.h"
#include "Quendle/app/Monitor.h"
#include "tests/platform/TempTree.h"
#include "tests/support/Bytes.h"
#include "tests/support/Snapshots.h"

using namespace Corvane;
using Quendle::Monitor;
using State = Monitor::ActionState;

namespace {

using TestSupport::GiB;
using TestSupport::MiB;

// Runs the event loop until `done` holds; false when it does not within a bound far above any
// honest wait.
template <class Pred>
bool waitFor(Pred done) {
    // Real time, not the world's clock, which moves only when a test sets it and would never reach
    // a deadline.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Results from workers reach the monitor through the event loop, so the condition can
        // become true only if events are processed between checks.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Counts the emissions of one signal.
template <class Signal>
std::shared_ptr<int> counter(Monitor* m, Signal signal) {
    // The count is shared between the slot and the test, so it can still be read after the monitor
    // is gone. The monitor is also the connection's context, which ends the connection with it.
    auto n = std::make_shared<int>(0);
    QObject::connect(m, signal, m, [n] { ++*n; });
    return n;
}

// Holds a worker inside a fake until the test lets it go.
class Gate {
public:
    // Stops only workers that reach pass afterwards; one that has already gone through is not
    // affected.
    void close() {
        std::lock_guard l(m_);
        open_ = false;
    }
    // The gate stays open until closed again, so all present waiters and all later arrivals go
    // through.
    void open() {
        std::lock_guard l(m_);
        open_ = true;
        cv_.notify_all();
    }
    // The condition is tested before waiting, so an open gate does not block, and a spurious
    // wake-up does not let a worker through.
    void pass() {
        std::unique_lock l(m_);
        cv_.wait(l, [&] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = true;
};

Snapshot makeSnapshot(Timestamp date, Bytes free, double busy = 0.2) {
    return TestSupport::SnapshotBuilder()
        .date(date)
        .memory(16 * GiB, free)
        .inUse(8 * GiB, 0, 2 * GiB)
        .swapUsed(3 * GiB)
        .cpu(busy, busy / 2, busy / 2)
        .cores(8)
        .build();
}

// The world the monitor sees; shared with the fakes so that a worker still running after a test
// ends touches nothing freed.
struct World {
    // Atomic because tests set it without the mutex while a worker may be reading it in the sample
    // fake.
    std::atomic<double> clock{1000};
    std::string folder;

    std::mutex mutex;  // guards the fields below
    Snapshot nextSnapshot = makeSnapshot(0, 1 * GiB);
    // Counted when a worker enters the sampler, before the gate, so a test can tell that a refresh
    // is being held there. samplesReturned is counted after the gate.
    int samples = 0;
    int samplesReturned = 0;
    bool needsWords = false;
    std::vector<Timestamp> advised;  // the dates of the snapshots given to advise
    int cachedCalls = 0;
    std::optional<std::pair<double, Diagnosis>> wording;  // (cpu.busy standing for the signature, worded)
    Monitor::Outcome outcome{true, "Slack quit."};
    int performs = 0;

    NetCounters counters;
    int historyPathCalls = 0;

    // All three start open, so a test that closes none of them runs without any holding back.
    Gate sampleGate, adviseGate, performGate;

    int sampleCount() {
        std::lock_guard l(mutex);
        return samples;
    }
    void setNext(Snapshot s) {
        std::lock_guard l(mutex);
        nextSnapshot = std::move(s);
    }
};

// The signature is part of the headline, so wordings for different verdicts compare unequal, and
// the model source sets them apart from a diagnosis made by the rules.
Diagnosis worded(double signature) {
    Diagnosis d;
    d.headline = "Worded for " + std::to_string(signature);
    d.source = Diagnosis::Source::model;
    return d;
}

Monitor::Dependencies fakeDependencies(const std::shared_ptr<World>& w,
                                       std::vector<std::string> arguments = {"quendle"}) {
    Monitor::Dependencies d;
    d.arguments = std::move(arguments);
    d.now = [w] { return w->clock.load(); };
    d.ownPID = 1;
    d.sample = [w](PID) {
        Snapshot s;
        {
            std::lock_guard l(w->mutex);
            ++w->samples;
            s = w->nextSnapshot;
            s.date = w->clock;
        }
        w->sampleGate.pass();
        std::lock_guard l(w->mutex);
        ++w->samplesReturned;
        return s;
    };
    d.cached = [w](const Snapshot& s) -> std::optional<Diagnosis> {
        std::lock_guard l(w->mutex);
        ++w->cachedCalls;
        if (w->wording && w->wording->first == s.cpu.busy) return w->wording->second;
        return std::nullopt;
    };
    d.needsWords = [w](const Snapshot&) {
        std::lock_guard l(w->mutex);
        return w->needsWords;
    };
    d.advise = [w](const Snapshot& s) {
        {
            std::lock_guard l(w->mutex);
            w->advised.push_back(s.date);
        }
        w->adviseGate.pass();
        std::lock_guard l(w->mutex);
        w->wording = {s.cpu.busy, worded(s.cpu.busy)};
        return w->wording->second;
    };
    d.modelState = [] { return ModelState::available(); };
    d.readNet = [w] {
        std::lock_guard l(w->mutex);
        return w->counters;
    };
    d.readSensors = [] {
        SensorReading r;
        r.cpu = 51;
        return r;
    };
    d.historyPath = [w] {
        {
            std::lock_guard l(w->mutex);
            ++w->historyPathCalls;
        }
        Platform::createFolders(w->folder, 0700);
        return w->folder + "/history.json";
    };
    d.performAction = [w](const Action&) {
        w->performGate.pass();
        std::lock_guard l(w->mutex);
        ++w->performs;
        return w->outcome;
    };
    d.pollMilliseconds = 1;
    return d;
}

class MonitorTest : public ::testing::Test {
protected:
    // Only the path is set. The folder does not have to exist yet, since the historyPath fake
    // creates it.
    MonitorTest() : world(std::make_shared<World>()) { world->folder = tree.path("data/Quendle"); }
    // A monitor held by the test body is already destroyed at this point, so any worker still
    // waiting at a gate belongs to no monitor and is released only here.
    ~MonitorTest() override {
        // Let every fake go so that no worker stays blocked after the test.
        world->sampleGate.open();
        world->adviseGate.open();
        world->performGate.open();
    }

    // Returns without running the event loop, so a test can look at the state straight after
    // construction.
    std::unique_ptr<Monitor> start(std::vector<std::string> arguments = {"quendle"}) {
        return std::make_unique<Monitor>(fakeDependencies(world, std::move(arguments)));
    }
    // Starts a monitor and waits for its first refresh to end.
    std::unique_ptr<Monitor> started(std::vector<std::string> arguments = {"quendle"}) {
        auto m = start(std::move(arguments));
        // Both conditions are needed: lastUpdated rules out the time before any refresh has
        // finished, and isRefreshing rules out one whose closing step is still to come.
        EXPECT_TRUE(waitFor([&] { return m->lastUpdated() && !m->isRefreshing(); }));
        return m;
    }
    // A refresh that is dropped also calls its callback, and at once. Call this only when none is
    // running, or it returns without a new measurement.
    static void refreshAndWait(Monitor& m) {
        bool done = false;
        m.refresh([&] { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
    }
    // Reads the file independently of the monitor. It gives nullopt while there is no readable
    // history, so callers can poll it with waitFor.
    std::optional<History> fileHistory() const { return Quendle::HistoryFile::read(world->folder + "/history.json"); }

    TempTree tree;
    std::shared_ptr<World> world;
};

// Pass nullopt as the action for a finding that has nothing to run.
Finding finding(std::string id, std::optional<Action> action = Action::quitApp(4242, "Slack")) {
    Finding f;
    f.id = std::move(id);
    f.title = "Quit Slack";
    f.action = std::move(action);
    return f;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The schedule

TEST_F(MonitorTest, FirstRefreshRunsAtOnceAndRefreshesDuringItAreDropped) {
    // The gate must be closed before the monitor exists, because the first refresh starts without
    // being asked for.
    world->sampleGate.close();
    auto m = start();
    ASSERT_TRUE(waitFor([&] { return world->sampleCount() == 1; }));
    // Until the measurement is there nothing of it shows.
    EXPECT_TRUE(m->isRefreshing());
    EXPECT_FALSE(m->snapshot());
    EXPECT_FALSE(m->lastUpdated());
    EXPECT_FALSE(m->diagnosis());

    bool doneAtOnce = false;
    m->refresh([&] { doneAtOnce = true; });
    // The callback of a dropped refresh runs inside the call itself, before any event is
    // processed, so a caller waiting on it is not left hanging.
    EXPECT_TRUE(doneAtOnce);
    m->refreshNow();
    QCoreApplication::processEvents();
    // No due time is set until a refresh ends; the closing step is what schedules the next one.
    EXPECT_EQ(m->nextDue(), 0);

    // Opening during the refresh: its closing step reads isOpen and schedules 30 s on.
    world->clock = 1005;
    m->setOpen(true);
    world->sampleGate.open();
    ASSERT_TRUE(waitFor([&] { return !m->isRefreshing(); }));
    EXPECT_EQ(world->sampleCount(), 1);
    // The time the refresh ended, not the time it was measured: the sampler read the clock at
    // 1000, before the test moved it to 1005.
    EXPECT_EQ(m->lastUpdated(), 1005);
    EXPECT_EQ(m->diagnosis(), Rules::diagnose(*m->snapshot()));
    EXPECT_EQ(m->nextDue(), 1035);

    // Hidden, the loop refreshes once the due time has come and then waits 180 s.
    m->setOpen(false);
    // Exactly the due time is enough; the loop does not need the clock to pass it.
    world->clock = 1035;
    ASSERT_TRUE(waitFor([&] { return world->sampleCount() == 2 && !m->isRefreshing(); }));
    EXPECT_EQ(m->nextDue(), 1035 + 180);
}

TEST_F(MonitorTest, OpeningRefreshesOnlyAMeasurementOlderThanTenSeconds) {
    struct Case {
        double age;
        bool refreshes;
    };
    // The limit itself does not count as older: an age of 10.0 keeps the measurement and 10.5
    // replaces it.
    for (Case c : {Case{10.0, false}, Case{10.5, true}}) {
        SCOPED_TRACE(c.age);
        world->clock = 1000;
        auto m = started();
        int before = world->sampleCount();
        // The popover starts closed, so the first refresh schedules the next one 180 s on.
        ASSERT_EQ(m->nextDue(), 1180);

        world->clock = 1000 + c.age;
        auto opened = counter(m.get(), &Monitor::isOpenChanged);
        m->setOpen(true);
        // Opening does not measure by itself. It moves the due time to now, here 1010.5, and the
        // loop then refreshes.
        EXPECT_EQ(m->nextDue(), c.refreshes ? 1000 + c.age : 1180);
        m->setOpen(true);  // the value it has: nothing happens
        EXPECT_EQ(*opened, 1);
        if (c.refreshes) {
            ASSERT_TRUE(waitFor([&] { return world->sampleCount() == before + 1 && !m->isRefreshing(); }));
            // Still open when the refresh ends, so the short interval applies: 1010.5 + 30 =
            // 1040.5.
            EXPECT_EQ(m->nextDue(), 1000 + c.age + 30);
        } else {
            // That nothing happens cannot be waited for, so the loop, which polls every
            // millisecond, gets several rounds in which a wrong refresh would show.
            for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            EXPECT_EQ(world->sampleCount(), before);
        }
    }
}

TEST_F(MonitorTest, ClosingClearsTheNoteAndEveryStateButWorking) {
    auto m = started();
    // Closing has an effect only as a change, so the monitor has to be open first.
    m->setOpen(true);
    bool done = false;
    m->perform(finding("quit"), [&](Monitor::Outcome) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    // Both snapshots have the same free memory, so no gain is added to the sentence.
    ASSERT_EQ(m->note(), "Slack quit.");

    // Sets the states directly, so all three kinds are present without running or holding a fix.
    m->setActionStates(
        {{"a", State::working("Quitting Slack…")}, {"b", State::failed("No.")}, {"c", State::confirming()}});
    auto notes = counter(m.get(), &Monitor::noteChanged);
    m->setOpen(false);
    EXPECT_EQ(*notes, 1);
    EXPECT_FALSE(m->note());
    EXPECT_EQ(m->actionStates(), (Monitor::ActionStates{{"a", State::working("Quitting Slack…")}}));
}

// ---------------------------------------------------------------------------------------------
// Model wording

TEST_F(MonitorTest, CachedWordingIsShownAtOnceAndTheModelAskedOnlyWhenTheEntryNeedsRenewing) {
    // The signature must equal the busy value of the next snapshot, as that is how the cached fake
    // finds its entry.
    world->wording = {0.2, worded(0.2)};
    world->setNext(makeSnapshot(0, 1 * GiB, 0.2));
    // A fresh entry for the verdict: its wording shows, and the model is not asked.
    auto m = started();
    EXPECT_EQ(m->diagnosis(), worded(0.2));

    // The same verdict later, its entry due for renewing: the cached wording still shows at once,
    // while the model (held back here) words it anew, once. The model's worker takes its calls in
    // order, so a call for the first refresh would be the first one recorded.
    {
        std::lock_guard l(world->mutex);
        world->needsWords = true;
    }
    // Closed before the refresh, so wording seen right after it can only have come from the cache.
    world->adviseGate.close();
    world->clock = 1200;
    refreshAndWait(*m);
    EXPECT_EQ(m->diagnosis(), worded(0.2));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard l(world->mutex);
        return !world->advised.empty();
    }));
    world->adviseGate.open();
    std::lock_guard l(world->mutex);
    // 1000, the date of the first refresh, is missing because needsWords was false then.
    EXPECT_EQ(world->advised, (std::vector<Timestamp>{1200}));
}

TEST_F(MonitorTest, OneWordingTaskAtATimeAndALateWordingOnlyForTheCurrentSnapshot) {
    struct Case {
        const char* name;
        double secondSignature;
        bool shown;
    };
    for (Case c : {Case{"same signature", 0.2, true}, Case{"newer verdict", 0.9, false}}) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard l(world->mutex);
            // The world outlives each round's monitor, so the wording left by the previous case
            // would otherwise be found in the cache and hide the rules' diagnosis.
            world->wording.reset();
            world->advised.clear();
            world->needsWords = true;
        }
        world->clock = 1000;
        world->setNext(makeSnapshot(0, 1 * GiB, 0.2));
        world->adviseGate.close();
        auto m = started();
        // Makes sure the model is busy with the snapshot of 1000 before the second refresh begins.
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard l(world->mutex);
            return world->advised.size() == 1;
        }));

        // A refresh while the model is still wording starts no second task.
        world->clock = 1200;
        world->setNext(makeSnapshot(0, 1 * GiB, c.secondSignature));
        refreshAndWait(*m);
        Diagnosis rules = Rules::diagnose(*m->snapshot());
        // The held task has stored nothing, so the cache misses and the rules' own diagnosis is
        // shown in the meantime.
        EXPECT_EQ(m->diagnosis(), rules);

        world->adviseGate.open();
        if (c.shown) {
            // The wording was made for the snapshot of 1000, yet it fits the one of 1200 because
            // both have the signature 0.2.
            ASSERT_TRUE(waitFor([&] { return m->diagnosis() == worded(0.2); }));
        } else {
            int cachedBefore;
            {
                std::lock_guard l(world->mutex);
                cachedBefore = world->cachedCalls;
            }
            // The monitor asks the cache again when a wording arrives. A further call therefore
            // shows that the late result was handled, and only then does an unchanged diagnosis
            // prove anything.
            ASSERT_TRUE(waitFor([&] {
                std::lock_guard l(world->mutex);
                return world->cachedCalls > cachedBefore;
            }));
            for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
            EXPECT_EQ(m->diagnosis(), rules);
        }

        // The task is over, so the next refresh that needs words starts one; had the second
        // refresh queued a task, its snapshot would have been advised before this one.
        world->clock = 1400;
        world->setNext(makeSnapshot(0, 1 * GiB, 0.7));
        refreshAndWait(*m);
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard l(world->mutex);
            return world->advised.size() == 2;
        }));
        std::lock_guard l(world->mutex);
        // 1200 must be absent: its refresh needed words too, but found a task already running.
        EXPECT_EQ(world->advised, (std::vector<Timestamp>{1000, 1400}));
    }
}

// ---------------------------------------------------------------------------------------------
// Extra readings

TEST_F(MonitorTest, NetworkRateNeedsTwoRefreshesAtLeastASecondApart) {
    struct Step {
        double at;
        Bytes received, sent;
        std::optional<NetRate> rate;
    };
    // A rate is the difference in bytes over the time between readings: (4,000,000 - 1,000,000) /
    // 1.5 = 2,000,000. The reading at 1002.0 yields no rate but still becomes the base for the
    // next one, so 1003.0 gives (6,000,000 - 5,000,000) / 1 = 1,000,000.
    const Step steps[] = {
        {1000.0, 1'000'000, 300, std::nullopt},  // first refresh: no rate yet
        {1001.5, 4'000'000, 600, NetRate{2'000'000, 200}},
        {1002.0, 5'000'000, 700, std::nullopt},  // half a second after the last
        {1003.0, 6'000'000, 800, NetRate{1'000'000, 100}},
    };
    // Kept across the steps, since a rate needs the previous reading of the same monitor.
    std::unique_ptr<Monitor> m;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        world->clock = s.at;
        {
            std::lock_guard l(world->mutex);
            world->counters = {s.received, s.sent, s.at};
        }
        if (!m)
            m = started();
        else
            refreshAndWait(*m);
        EXPECT_EQ(m->net(), s.rate);
        const HistoryPoint& point = m->history().points().back();
        EXPECT_EQ(point.t, s.at);
        // The history has no way to say "unknown" here: a missing rate is recorded as 0.
        EXPECT_EQ(point.down, s.rate ? s.rate->down : 0);
        EXPECT_EQ(point.up, s.rate ? s.rate->up : 0);
        EXPECT_EQ(point.temp, 51);
    }
}

TEST_F(MonitorTest, HistoryPointOfASnapshot) {
    struct Case {
        Bytes total;
        double memory;
    };
    // used = active + inactive + speculative + wired + compressed = 10 GiB; a total of 0 counts as 1.
    for (Case c : {Case{16 * GiB, 10.0 / 16.0}, Case{0, 10.0 * GiB}}) {
        SCOPED_TRACE(c.total);
        Snapshot s = makeSnapshot(0, 1 * GiB, 0.35);
        s.memory.total = c.total;
        world->setNext(s);
        auto m = started();
        const HistoryPoint& point = m->history().points().back();
        // Memory is stored as a share of the total, 10 / 16 = 0.625. With the total taken as 1,
        // the division leaves the used bytes themselves.
        EXPECT_DOUBLE_EQ(point.memory, c.memory);
        EXPECT_EQ(point.cpu, 0.35);
        // Swap, unlike memory, is kept in bytes and not as a share.
        EXPECT_EQ(point.swap, 3.0 * GiB);
    }
}

// ---------------------------------------------------------------------------------------------
// The history file

TEST_F(MonitorTest, LaunchReadsTheFileAndTheFirstRefreshRewritesIt) {
    // The later point comes first on purpose, so that sorting on load would be noticed.
    const std::string stored = R"({"points":[{"t":900,"memory":0.5,"cpu":0.1,"swap":0,"down":0,"up":0},)"
                               R"({"t":850,"memory":0.6,"cpu":0.2,"swap":0,"down":0,"up":0}]})";
    struct Case {
        const char* name;
        std::optional<std::string> contents;
        std::size_t atLaunch;
    };
    for (const Case& c : {Case{"missing", std::nullopt, 0}, Case{"corrupt", "{\"points\":[{\"t\":", 0},
                          Case{"wrong shape", R"({"points":[{"t":1}]})", 0}, Case{"valid", stored, 2}}) {
        SCOPED_TRACE(c.name);
        // Removes the file written by the previous case, which would otherwise be loaded in the
        // "missing" case.
        tree.remove("data");
        if (c.contents) tree.write("data/Quendle/history.json", *c.contents);
        // With the first refresh held, the history still contains just what was loaded from the
        // file.
        world->sampleGate.close();
        auto m = start();
        // No event has been processed since construction, so the file must have been read in the
        // constructor.
        EXPECT_EQ(m->history().points().size(), c.atLaunch);
        if (c.atLaunch) {
            EXPECT_EQ(m->history().points().front().t, 900);  // as stored, not sorted
        }
        world->sampleGate.open();
        ASSERT_TRUE(waitFor([&] {
            auto h = fileHistory();
            // The refresh adds one point to whatever was loaded: an unusable file ends up with one
            // point, the valid one with three.
            return h && h->points().size() == c.atLaunch + 1;
        }));
        EXPECT_EQ(*fileHistory(), m->history());
    }
}

// One bad byte, or a file cut short, costs the points it touched and no more: the app starts with
// the whole points the file holds, its first write keeps them, and the file it could not read
// whole is kept beside the new one.
TEST_F(MonitorTest, ADamagedFileKeepsItsWholePointsThroughTheFirstWrite) {
    std::vector<HistoryPoint> points;
    for (int i = 0; i < 50; ++i) points.push_back({-2000.0 + 60 * i, 0.5, 0.1, 0, 0, 0, 40.0});
    const std::string whole = *History(points).encode();
    const std::string halved = whole.substr(0, whole.size() / 2);
    tree.write("data/Quendle/history.json", halved);
    world->sampleGate.close();
    auto m = start();
    const std::vector<HistoryPoint> kept(points.begin(), points.begin() + 24);
    EXPECT_EQ(m->history().points(), kept);
    world->sampleGate.open();
    ASSERT_TRUE(waitFor([&] {
        auto h = fileHistory();
        return h && h->points().size() == kept.size() + 1;
    }));
    EXPECT_EQ(*fileHistory(), m->history());
    EXPECT_EQ(Platform::readWholeFile(Quendle::HistoryFile::damagedPath(world->folder + "/history.json")), halved);
}

TEST_F(MonitorTest, LaunchDropsPointsFromAClockThatWasAhead) {
    // The clock stands at 1000: a point ten years ahead goes, one from a clock step of 200 s stays.
    auto point = [](double t) {
        return R"({"t":)" + std::to_string(t) + R"(,"memory":0.5,"cpu":0.1,"swap":0,"down":0,"up":0})";
    };
    tree.write("data/Quendle/history.json",
               R"({"points":[)" + point(900) + "," + point(1000 + 10 * 365 * 86400.0) + "," + point(1200) + "]}");
    // Holds back the first refresh so that its own point does not mix with the loaded ones.
    world->sampleGate.close();
    auto m = start();
    std::vector<double> times;
    for (const auto& p : m->history().points()) times.push_back(p.t);
    EXPECT_EQ(times, (std::vector<double>{900, 1200}));
    world->sampleGate.open();
    ASSERT_TRUE(waitFor([&] { return m->lastUpdated() && !m->isRefreshing(); }));

    // With only the wrong point in the file, the next refresh's point is kept and written.
    m.reset();
    // Written after the old monitor is gone and before the new one is built, as the file is read
    // at launch.
    tree.write("data/Quendle/history.json",
               R"({"points":[)" + point(900) + "," + point(1000 + 10 * 365 * 86400.0) + "]}");
    m = started();
    times.clear();
    for (const auto& p : m->history().points()) times.push_back(p.t);
    EXPECT_EQ(times, (std::vector<double>{900, 1000}));
    // The file may be written after the refresh has ended, so it is polled and not read once.
    ASSERT_TRUE(waitFor([&] {
        auto h = fileHistory();
        return h && h->points().size() == 2 && h->points().back().t == 1000;
    }));
}

TEST_F(MonitorTest, FolderDeletedWhileRunningIsMadeAgain) {
    auto m = started();
    // The first write must be finished before the folder is removed; a late one could otherwise
    // bring the folder back and spoil the check.
    ASSERT_TRUE(waitFor([&] { return fileHistory().has_value(); }));
    tree.remove("data");
    world->clock = 1100;
    refreshAndWait(*m);
    ASSERT_TRUE(waitFor([&] {
        auto h = fileHistory();
        // Two points show that the whole history is written from memory, including the point whose
        // file was deleted.
        return h && h->points().size() == 2;
    }));
}

// ---------------------------------------------------------------------------------------------
// The fix flow

TEST_F(MonitorTest, SuccessfulFixRefreshesAndNotesALargeGainOfFreeMemory) {
    struct Case {
        long long gain;
        std::string note;
    };
    // The limit is 512 MiB and is inclusive: 536,870,912 bytes is noted, one byte less is not.
    // From 1 GiB the text changes unit, so 1024 + 512 MiB reads as 1.5 GB. A loss is not
    // mentioned.
    const Case cases[] = {
        {536'870'911, "Slack quit."},
        {536'870'912, "Slack quit. 512 MB more memory is free now."},
        {600 * static_cast<long long>(MiB), "Slack quit. 600 MB more memory is free now."},
        {static_cast<long long>(GiB) + 512 * static_cast<long long>(MiB),
         "Slack quit. 1.5 GB more memory is free now."},
        {-100 * static_cast<long long>(MiB), "Slack quit."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        world->setNext(makeSnapshot(0, 2 * GiB));
        auto m = started();
        int samples = world->sampleCount();
        // Set after the first refresh, so it is measured only by the refresh that follows the fix.
        // The sum is made in signed numbers because a gain may be negative: 2048 - 100 = 1948 MiB.
        world->setNext(makeSnapshot(0, static_cast<Bytes>(static_cast<long long>(2 * GiB) + c.gain)));
        // Holds the fix so that its working state can be seen before it finishes.
        world->performGate.close();
        std::optional<Monitor::Outcome> outcome;
        m->perform(finding("quit"), [&](Monitor::Outcome o) { outcome = std::move(o); });
        ASSERT_EQ(m->actionStates().count("quit"), 1u);
        EXPECT_EQ(m->actionStates().at("quit").kind, State::Kind::working);
        world->performGate.open();
        ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
        EXPECT_TRUE(outcome->ok);
        EXPECT_EQ(outcome->message, c.note);
        EXPECT_EQ(m->note(), c.note);
        EXPECT_TRUE(m->actionStates().empty());
        // Exactly one further measurement, the one that determines the gain.
        EXPECT_EQ(world->sampleCount(), samples + 1);
    }
}

// The gain is counted from the snapshot present when the fix starts. Here there is none, and the
// first measurement arriving while the fix runs must not be taken as a rise from zero.
TEST_F(MonitorTest, FixStartedBeforeTheFirstMeasurementNotesNoGain) {
    world->sampleGate.close();
    world->performGate.close();
    world->setNext(makeSnapshot(0, 8 * GiB));
    auto m = start();
    std::optional<Monitor::Outcome> outcome;
    m->perform(finding("quit"), [&](Monitor::Outcome o) { outcome = std::move(o); });
    world->sampleGate.open();
    ASSERT_TRUE(waitFor([&] { return m->snapshot() && !m->isRefreshing(); }));
    world->performGate.open();
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    // One sample from the launch and one from the refresh after the fix.
    EXPECT_EQ(world->sampleCount(), 2);
    EXPECT_EQ(outcome->message, "Slack quit.");  // not "8 GB more memory is free now."
}

TEST_F(MonitorTest, FailedFixKeepsItsSentenceAndNeitherNotesNorRefreshes) {
    auto m = started();
    int samples = world->sampleCount();
    world->outcome = {false, "Slack didn't quit."};
    std::optional<Monitor::Outcome> outcome;
    m->perform(finding("quit"), [&](Monitor::Outcome o) { outcome = std::move(o); });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->ok);
    EXPECT_EQ(outcome->message, "Slack didn't quit.");
    EXPECT_EQ(m->actionStates(), (Monitor::ActionStates{{"quit", State::failed("Slack didn't quit.")}}));
    EXPECT_FALSE(m->note());
    // The outcome is delivered without a new measurement, as nothing was changed that would need
    // one.
    EXPECT_EQ(world->sampleCount(), samples);

    // Without an action there is nothing to run and nothing changes.
    outcome.reset();
    m->perform(finding("none", std::nullopt), [&](Monitor::Outcome o) { outcome = std::move(o); });
    // Not waited for: with no action the callback runs before perform returns.
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->ok);
    EXPECT_EQ(outcome->message, "There's nothing to run.");
    // Only the earlier failure of "quit" is left; "none" gets no entry of its own.
    EXPECT_EQ(m->actionStates().size(), 1u);
}

TEST_F(MonitorTest, AskConfirmAndCancel) {
    auto m = started();
    m->setActionStates({{"old", State::failed("No.")}});
    m->ask(finding("a"));
    m->ask(finding("b"));  // only one finding confirms at a time
    // Asking about "b" replaced the question for "a" but left the failure of "old", because only
    // confirming states exclude each other.
    EXPECT_EQ(m->actionStates(), (Monitor::ActionStates{{"old", State::failed("No.")}, {"b", State::confirming()}}));
    m->ask(finding("none", std::nullopt));
    // Cancelling removes the finding's state whatever it is, here a failure and not an open
    // question.
    m->cancel(finding("old"));
    EXPECT_EQ(m->actionStates(), (Monitor::ActionStates{{"b", State::confirming()}}));

    // Confirming runs the fix; the storage fix runs without a question.
    world->performGate.close();
    m->confirm(finding("b"));
    m->ask(finding("disk", Action::openStorageSettings()));
    ASSERT_TRUE(waitFor([&] { return m->actionStates().size() == 2; }));
    EXPECT_EQ(m->actionStates().at("b").kind, State::Kind::working);
    EXPECT_EQ(m->actionStates().at("disk").kind, State::Kind::working);

    // A fix still working when the popover closes keeps its state and, on success, its note.
    m->setOpen(true);
    m->setOpen(false);
    EXPECT_EQ(m->actionStates().size(), 2u);
    world->performGate.open();
    ASSERT_TRUE(waitFor([&] { return m->actionStates().empty() && m->note(); }));
    EXPECT_EQ(m->note(), "Slack quit.");
    std::lock_guard l(world->mutex);
    // Both fixes ran, each once; closing the popover cancelled neither.
    EXPECT_EQ(world->performs, 2);
}

// ---------------------------------------------------------------------------------------------
// Demo mode and change notification

TEST_F(MonitorTest, DemoShowsFixedDataWritesNoFileAndNeverWords) {
    // Set so that the empty list of advised snapshots below is due to demo mode and not to a lack
    // of need.
    world->needsWords = true;
    auto m = started({"quendle", "--demo"});
    EXPECT_TRUE(m->isDemo());
    EXPECT_EQ(m->snapshot(), Quendle::Demo::snapshot());
    EXPECT_EQ(m->net(), (NetRate{2'400'000, 180'000}));
    EXPECT_EQ(m->sensors().cpu, 88);
    EXPECT_EQ(m->sensors().gpu, 61);
    EXPECT_EQ(m->sensors().fans, (std::vector<SensorReading::Fan>{{5400, 1200, 6000}, {5600, 1200, 6000}}));
    EXPECT_EQ(m->history(), Quendle::Demo::history());
    EXPECT_EQ(Monitor::machine({"quendle", "--demo"}), Quendle::Demo::machine());

    // A second refresh writes equal values: nobody is told.
    const std::shared_ptr<int> counts[] = {
        counter(m.get(), &Monitor::snapshotChanged),    counter(m.get(), &Monitor::diagnosisChanged),
        counter(m.get(), &Monitor::netChanged),         counter(m.get(), &Monitor::sensorsChanged),
        counter(m.get(), &Monitor::historyChanged),     counter(m.get(), &Monitor::modelStateChanged),
        counter(m.get(), &Monitor::actionStatesChanged)};
    refreshAndWait(*m);
    m->setActionStates({});
    for (std::size_t i = 0; i < std::size(counts); ++i) EXPECT_EQ(*counts[i], 0) << "signal " << i;

    std::lock_guard l(world->mutex);
    EXPECT_EQ(world->samples, 0);
    EXPECT_TRUE(world->advised.empty());
    EXPECT_EQ(world->historyPathCalls, 1);  // the launch read only
    // The launch read did create the folder through historyPath, so it is the file that has to be
    // checked.
    EXPECT_FALSE(std::filesystem::exists(world->folder + "/history.json"));
}

TEST_F(MonitorTest, DestroyedMonitorIsNotTouchedByWorkStillRunning) {
    world->sampleGate.close();
    world->needsWords = true;
    auto m = start();
    ASSERT_TRUE(waitFor([&] { return world->sampleCount() == 1; }));
    // Destruction does not wait for the worker: the sampler is still held at this point, and the
    // call must return all the same.
    m.reset();
    world->sampleGate.open();
    // The sample returns to nobody: its continuation is dropped.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard l(world->mutex);
        return world->samplesReturned == 1;
    }));
    // samplesReturned only shows that the worker is through. These rounds give a continuation the
    // chance to reach the event loop, where it would ask the cache for wording.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    std::lock_guard l(world->mutex);
    EXPECT_EQ(world->cachedCalls, 0);
}

TEST_F(MonitorTest, EveryPropertyIsVisibleToQmlWithItsSignal) {
    auto m = started();
    const QMetaObject* meta = m->metaObject();
    for (const char* name : {"snapshot", "diagnosis", "modelState", "lastUpdated", "isRefreshing", "note",
                             "actionStates", "net", "sensors", "history", "isOpen"}) {
        SCOPED_TRACE(name);
        // Looked up by name at run time, as QML does; an undeclared property gives -1.
        int index = meta->indexOfProperty(name);
        ASSERT_GE(index, 0);
        QMetaProperty property = meta->property(index);
        EXPECT_TRUE(property.hasNotifySignal());
        EXPECT_TRUE(property.read(m.get()).isValid());
    }
    auto opened = counter(m.get(), &Monitor::isOpenChanged);
    // setProperty returns true only for a declared, writable property. An unknown name would
    // become a dynamic property and return false.
    EXPECT_TRUE(m->setProperty("isOpen", true));
    EXPECT_TRUE(m->isOpen());
    EXPECT_EQ(*opened, 1);
    // The whole optional passes through QVariant and must come out equal, which requires its type
    // to be known to Qt's meta system.
    EXPECT_EQ(m->property("snapshot").value<Monitor::OptionalSnapshot>(), m->snapshot());
}
