// How long the monitor keeps the main thread's event loop from running while it measures: 20 live
// refreshes of this machine (real sampler, advisor, sensors, network counters and a full day of
// history written to a temporary data folder), one after the other. Two figures: the longest
// single event the main thread handled (the application times every delivery), and the longest
// gap between two ticks of a 1 ms heartbeat timer on the main thread, which also counts the time
// the system did not schedule the thread at all. A frame is 16 ms.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Corvane/platform/Platform.h"
#include "Quendle/core/HistoryFile.h"
#include "Quendle/app/Monitor.h"

namespace {

// Times every event delivered on the main thread.
class TimedApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        QElapsedTimer t;
        t.start();
        qint64 cpu = threadCPUNanos();
        bool handled = QCoreApplication::notify(receiver, event);
        longest = std::max(longest, t.nsecsElapsed());
        longestCPU = std::max(longestCPU, threadCPUNanos() - cpu);
        return handled;
    }
    static qint64 threadCPUNanos() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }
    qint64 longest = 0;
    qint64 longestCPU = 0;  // the same event's processor time: its own work, without preemption
};

// A full day of points, so that every refresh copies, extends and writes a history of 1,440.
void seedHistory() {
    std::vector<Corvane::HistoryPoint> points;
    double now = Corvane::now();
    for (int i = 1440; i >= 1; --i) points.push_back({now - 60.0 * i, 0.6, 0.3, 2e9, 1e6, 1e5, 55.0});
    Quendle::HistoryFile::save(Corvane::History(std::move(points)));
}

void BM_LiveRefreshes(benchmark::State& state) {
    for (auto _ : state) {
        seedHistory();
        Quendle::Monitor monitor(Quendle::Monitor::Dependencies::live({"quendle"}));

        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        qint64 longest = 0;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        heartbeat.setInterval(1);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        heartbeat.start();

        // The monitor's own first refresh is running; nineteen more follow it back to back.
        int refreshes = 0;
        QEventLoop loop;
        std::function<void()> next = [&] {
            if (++refreshes == 20) {
                loop.quit();
                return;
            }
            monitor.refresh(next);
        };
        QObject::connect(&monitor, &Quendle::Monitor::isRefreshingChanged, &loop, [&] {
            if (!monitor.isRefreshing() && refreshes == 0) QTimer::singleShot(0, &loop, next);
        });
        auto* app = static_cast<TimedApplication*>(QCoreApplication::instance());
        app->longest = 0;
        app->longestCPU = 0;
        qint64 started = clock.nsecsElapsed();
        loop.exec();
        qint64 elapsed = clock.nsecsElapsed() - started;
        heartbeat.stop();

        state.counters["longest_event_ms"] = static_cast<double>(app->longest) / 1e6;
        state.counters["longest_event_cpu_ms"] = static_cast<double>(app->longestCPU) / 1e6;
        state.counters["longest_gap_ms"] = static_cast<double>(longest) / 1e6;
        state.counters["refreshes"] = refreshes;
        state.counters["ms_per_refresh"] = static_cast<double>(elapsed) / 1e6 / refreshes;
        state.counters["history_points"] = static_cast<double>(monitor.history().points().size());
    }
}
BENCHMARK(BM_LiveRefreshes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Keep the person's own history out of it.
    std::string data = (std::filesystem::temp_directory_path() / "quendle-bench-XXXXXX").string();
    if (!::mkdtemp(data.data())) return 1;
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);

    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);
    return 0;
}
