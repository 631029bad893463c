// Building the demo popover with the measurement details shown: the views' C++ decisions alone, and
// the whole popover from QML creation to its first rendered frame (software renderer, offscreen).
#include <QApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "Quendle/app/Monitor.h"
#include "Quendle/app/Views.h"
#include "Quendle/views/HistoryChart.h"
#include "Quendle/views/MeasureRules.h"

using namespace Quendle;

namespace {

// Set by main once the monitor has its first data, and pointing at a local of main. The benchmarks
// dereference it without a check, so none may run before that.
Monitor* demo = nullptr;

// Runs this thread's event loop until `done` holds. There is no time limit, so a condition that
// never comes true hangs the program.
void waitUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Every decision the measurement views take for one drawing of the popover with the details shown.
void MeasureDecisions(benchmark::State& state) {
    // Taken outside the loop, so this lookup is not part of the measured time.
    const auto& s = *demo->snapshot();
    for (auto _ : state) {
        auto rings = MeasureRules::gaugeRow(s, demo->diagnosis()->health);
        auto slices = MeasureRules::slices(s);
        auto tiles = MeasureRules::vitals(s, true);
        auto users = MeasureRules::topUsers(s, {"/Applications/Google Chrome.app", "/Applications/Slack.app"});
        auto net = MeasureRules::networkTiles(demo->net());
        auto temps = MeasureRules::temperatureTiles(demo->sensors());
        auto fans = MeasureRules::fanCards(demo->sensors());
        const auto points = HistoryChart::window(demo->history(), 24, Corvane::now());
        for (auto series : {HistoryChart::Series::memory, HistoryChart::Series::cpu}) {
            auto line = HistoryChart::line(series, points);
            auto curve = HistoryChart::monotone(HistoryChart::plot(series, points, 324, 42));
            auto path = HistoryChart::areaPath(curve, 42);
            benchmark::DoNotOptimize(line);
            benchmark::DoNotOptimize(path);
        }
        // front() and back() need at least one point inside the window.
        auto ticks = HistoryChart::ticks(points.front().t, points.back().t);
        // The results are used nowhere else; without these calls the compiler could drop the work
        // being measured.
        benchmark::DoNotOptimize(rings);
        benchmark::DoNotOptimize(slices);
        benchmark::DoNotOptimize(tiles);
        benchmark::DoNotOptimize(users);
        benchmark::DoNotOptimize(net);
        benchmark::DoNotOptimize(temps);
        benchmark::DoNotOptimize(fans);
        benchmark::DoNotOptimize(ticks);
    }
}
BENCHMARK(MeasureDecisions)->Unit(benchmark::kMicrosecond);

// The hour marks alone (local-time conversions).
void HourMarks(benchmark::State& state) {
    // The span here is the whole history, not the 24-hour window that MeasureDecisions cuts out
    // first.
    const auto& points = demo->history().points();
    for (auto _ : state) benchmark::DoNotOptimize(HistoryChart::ticks(points.front().t, points.back().t));
}
BENCHMARK(HourMarks)->Unit(benchmark::kMicrosecond);

// The popover, details shown, from creation to its first frame.
void PopoverWithDetailsToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        auto view = std::make_unique<QQuickView>();
        view->setResizeMode(QQuickView::SizeViewToRootObject);
        view->setInitialProperties({{"monitor", QVariant::fromValue<QObject*>(demo)}, {"maxHeight", 680}});
        bool swapped = false;
        QObject::connect(view.get(), &QQuickWindow::frameSwapped, [&] { swapped = true; });
        view->setSource(Quendle::Views::url("PopoverView"));
        // A failed load leaves no root object. Leaving here keeps the run out of the unlimited
        // wait for a frame below.
        if (!view->rootObject()) {
            state.SkipWithError("the popover did not load");
            break;
        }
        view->show();
        waitUntil([&] { return swapped; });
        // Confirms that the setting written in main reached the popover; otherwise the figure
        // would describe a smaller popover without its details.
        const auto* popover = view->rootObject()->property("popover").value<QObject*>();
        if (!popover || !popover->property("showDetails").toBool()) {
            state.SkipWithError("the details are not shown");
            break;
        }
        // Teardown is kept out of the timing. Objects queued with deleteLater are flushed here
        // too, so their destruction does not fall into the next iteration.
        state.PauseTiming();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(PopoverWithDetailsToFirstFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    // Qt reads the platform when the application object is constructed, so this comes first. A
    // value already in the environment wins.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    QTemporaryDir settings;
    // Redirects user settings to a temporary folder before any QSettings is opened, so the two
    // values below do not touch the person's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings("Quendle", "Quendle").setValue("showDetails", true);
    QSettings("Quendle", "Quendle").setValue("historyRange", 24);

    Monitor::Dependencies d;
    d.arguments = {"quendle", "--demo"};
    // One hour, so that periodic polling stays out of a normal run.
    d.pollMilliseconds = 3'600'000;
    Monitor monitor(std::move(d));
    // The benchmarks dereference the diagnosis and take the first and last history points, so both
    // must exist before `demo` is set.
    waitUntil([&] { return monitor.diagnosis().has_value() && !monitor.history().points().empty(); });
    demo = &monitor;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
