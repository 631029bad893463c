// The app's whole measurement on its worker (the live monitor's running-application list and
// sample, as one refresh calls them) against a steady-state sample alone, side by side, with
// 2,000 extra idle processes (QUENDLE_BENCH_PROCESSES sets another number).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "Corvane/Sampler.h"
#include "ExtraProcesses.h"
#include "Quendle/app/Monitor.h"

namespace {

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sums over all rounds of a run, not averages; main() divides by the number of rounds. Kept at
// file scope so that they outlive the benchmark function.
struct Figures {
    double sampleSeconds = 0, refreshSeconds = 0;
    std::size_t rounds = 0;
} figures;

}  // namespace

static void BM_RefreshOverSample(benchmark::State& state) {
    Corvane::Sampler sampler;
    sampler.sample({}, ::getpid());  // primed
    auto live = Quendle::Monitor::Dependencies::live({"quendle"});
    live.sample(live.ownPID);  // primed
    Figures run;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(sampler.sample({}, ::getpid()));
        run.sampleSeconds += since(start);
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(live.sample(live.ownPID));
        run.refreshSeconds += since(start);
        ++run.rounds;
    }
    state.counters["ratio"] = run.refreshSeconds / run.sampleSeconds;
    figures = run;
}
BENCHMARK(BM_RefreshOverSample)->Unit(benchmark::kMillisecond)->MinTime(3.0);

int main(int argc, char** argv) {
    if (!runBesideExtraProcesses(&argc, argv)) return 1;
    // Rounds stay at 0 when the command line filters the benchmark out; the check avoids dividing
    // by zero.
    if (figures.rounds > 0)
        std::printf(
            "per round: steady-state sample %.2f ms, the refresh's measurement %.2f ms; refresh / sample: ratio %.3f (%zu rounds)\n",
            1e3 * figures.sampleSeconds / static_cast<double>(figures.rounds),
            1e3 * figures.refreshSeconds / static_cast<double>(figures.rounds),
            figures.refreshSeconds / figures.sampleSeconds, figures.rounds);
    return 0;
}
