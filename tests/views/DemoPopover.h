#pragma once
// A monitor in the demo state for the view tests: the demo measurement and verdict, no history file,
// fixes answered by a scripted outcome instead of running anything. A held one shows the state
// before the first measurement until it is released.

#include <QSettings>
#include <QTemporaryDir>

#include <future>
#include <optional>
#include <memory>
#include <string>

#include "Quendle/core/Demo.h"
#include "Quendle/app/Monitor.h"
#include "Support.h"

namespace ViewTest {

struct DemoMonitor {
    QTemporaryDir settings;
    Quendle::Monitor::Outcome outcome{false, "Safari didn't quit."};
    // When set, a fix waits for it before answering `outcome` (set it before the fix starts).
    std::optional<std::shared_future<void>> fixGate;
    std::unique_ptr<Quendle::Monitor> monitor;

    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    bool released = false;

    // `refreshed`: wait for the first measurement and verdict; otherwise every measurement waits
    // until `release()`, so the popover stays in its first-look state.
    explicit DemoMonitor(bool refreshed = true) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        QSettings("Quendle", "Quendle").clear();
        // Held: a monitor that measures, its measurement being the demo one once released.
        auto deps = Quendle::Monitor::Dependencies::live(refreshed ? std::vector<std::string>{"quendle", "--demo"}
                                                                   : std::vector<std::string>{"quendle"});
        deps.historyPath = {};
        deps.performAction = [this](const Corvane::Action&) {
            if (fixGate) fixGate->wait();
            return outcome;
        };
        deps.pollMilliseconds = 3600 * 1000;
        if (!refreshed)
            deps.sample = [opened = opened](Corvane::PID) {
                opened.wait();
                return Quendle::Demo::snapshot();
            };
        monitor = std::make_unique<Quendle::Monitor>(std::move(deps));
        if (refreshed) {
            bool done = false;
            monitor->refresh([&] { done = true; });
            waitFor([&] { return done && monitor->snapshot() && monitor->diagnosis(); });
        }
    }
    void release() {
        if (!released) gate.set_value();
        released = true;
    }
    // Lets a held measurement finish and waits for it, so that no worker outlives the monitor.
    bool refresh() {
        release();
        bool done = false;
        monitor->refresh([&] { done = true; });
        return waitFor([&] { return done && monitor->snapshot() && monitor->diagnosis(); });
    }
    ~DemoMonitor() { release(); }
};

}  // namespace ViewTest
