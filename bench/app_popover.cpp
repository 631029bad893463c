// Opening the popover with the demo state: from the toggle (a click on the tray icon) until the
// window's first frame is on screen. The first opening builds the window and compiles its QML; a
// reopening within the release delay shows the built window again; a reopening after the release
// builds it again.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise (for example xcb under
// xvfb-run); QT_QUICK_BACKEND=software picks the software renderer.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "Quendle/app/Monitor.h"
#include "Quendle/app/PopoverWindow.h"

namespace {

std::unique_ptr<Quendle::Monitor> demoMonitor() {
    auto deps = Quendle::Monitor::Dependencies::live({"quendle", "--demo"});
    deps.historyPath = {};
    deps.pollMilliseconds = 3600 * 1000;
    auto monitor = std::make_unique<Quendle::Monitor>(std::move(deps));
    QEventLoop loop;
    monitor->refresh([&] { loop.quit(); });
    if (!monitor->diagnosis()) loop.exec();
    return monitor;
}

// Shows the window and returns the seconds until its next frame was swapped. A popover that is not
// built yet builds its window inside show(); its first frame comes on a later turn of the loop.
double showUntilFirstFrame(Quendle::PopoverWindow& popover) {
    QEventLoop loop;
    bool swapped = false;
    QMetaObject::Connection c;
    auto watch = [&] {
        c = QObject::connect(popover.window(), &QQuickWindow::frameSwapped, &loop, [&] {
            swapped = true;
            loop.quit();
        });
    };
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    if (popover.window()) watch();
    popover.toggle();
    if (!c) watch();
    if (!swapped) loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    QObject::disconnect(c);
    return seconds;
}

void hideAndSettle(Quendle::PopoverWindow& popover) {
    popover.hide();
    QCoreApplication::processEvents();
}

void BM_PopoverFirstOpening(benchmark::State& state) {
    auto monitor = demoMonitor();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        Quendle::PopoverWindow popover(monitor.get());
        const double shown = showUntilFirstFrame(popover);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        benchmark::DoNotOptimize(shown);
        hideAndSettle(popover);
    }
}
BENCHMARK(BM_PopoverFirstOpening)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PopoverReopening(benchmark::State& state) {
    auto monitor = demoMonitor();
    Quendle::PopoverWindow popover(monitor.get());
    hideAndSettle(popover);
    (void)showUntilFirstFrame(popover);
    hideAndSettle(popover);
    for (auto _ : state) {
        state.SetIterationTime(showUntilFirstFrame(popover));
        hideAndSettle(popover);
    }
}
BENCHMARK(BM_PopoverReopening)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// A toggle after the hidden popover was released (window, engine and caches gone): the window is
// built again. Goal: the first frame within 100 ms.
void BM_PopoverReopeningAfterRelease(benchmark::State& state) {
    using namespace std::chrono_literals;
    auto monitor = demoMonitor();
    Quendle::PopoverWindow popover(monitor.get());
    popover.setReleaseDelay(0ms);
    double slowest = 0;
    for (auto _ : state) {
        const double seconds = showUntilFirstFrame(popover);
        state.SetIterationTime(seconds);
        slowest = std::max(slowest, seconds);
        hideAndSettle(popover);
        QElapsedTimer waited;
        waited.start();
        while (popover.window() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    state.counters["slowest_ms"] = slowest * 1000;
}
BENCHMARK(BM_PopoverReopeningAfterRelease)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
