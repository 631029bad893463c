// A steady-state sample (primed, no tool reads) against a bare pass that only reads
// /proc/PID/stat and /proc/PID/status of every process, measured side by side.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "Corvane/Sampler.h"

namespace {

// Opens, reads and closes both files of every process; returns the number of processes.
std::size_t barePass() {
    DIR* proc = ::opendir("/proc");
    if (!proc) return 0;
    std::size_t processes = 0;
    char buffer[8192];
    char path[64];
    while (dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        for (const char* file : {"stat", "status"}) {
            std::snprintf(path, sizeof path, "/proc/%s/%s", entry->d_name, file);
            int fd = ::open(path, O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
            ::close(fd);
        }
        ++processes;
    }
    ::closedir(proc);
    return processes;
}

Corvane::Sampler& primedSampler() {
    static Corvane::Sampler sampler;
    static bool primed = (sampler.sample({}, ::getpid()), true);
    (void)primed;
    return sampler;
}

struct SideBySide {
    double bareSeconds = 0, sampleSeconds = 0;
    std::size_t processes = 0, rounds = 0;
} result;

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

static void BM_BarePass(benchmark::State& state) {
    std::size_t processes = 0;
    for (auto _ : state) processes = barePass();
    state.counters["processes"] = static_cast<double>(processes);
}
BENCHMARK(BM_BarePass)->Unit(benchmark::kMicrosecond);

static void BM_SampleSteadyState(benchmark::State& state) {
    auto& sampler = primedSampler();
    for (auto _ : state) benchmark::DoNotOptimize(sampler.sample({}, ::getpid()));
}
BENCHMARK(BM_SampleSteadyState)->Unit(benchmark::kMicrosecond);

// Both in turn in each round, so that both see the same machine.
static void BM_SampleOverBarePass(benchmark::State& state) {
    auto& sampler = primedSampler();
    SideBySide run;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        run.processes += barePass();
        run.bareSeconds += since(start);
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(sampler.sample({}, ::getpid()));
        run.sampleSeconds += since(start);
        ++run.rounds;
    }
    state.counters["ratio"] = run.sampleSeconds / run.bareSeconds;
    state.counters["bare_us_per_process"] = 1e6 * run.bareSeconds / static_cast<double>(run.processes);
    state.counters["processes"] = static_cast<double>(run.processes) / static_cast<double>(run.rounds);
    result = run;
}
BENCHMARK(BM_SampleOverBarePass)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (result.rounds > 0)
        std::printf("steady-state sample / bare pass: ratio %.3f (bare pass %.1f us per process, %.0f processes, %zu rounds)\n",
                    result.sampleSeconds / result.bareSeconds,
                    1e6 * result.bareSeconds / static_cast<double>(result.processes),
                    static_cast<double>(result.processes) / static_cast<double>(result.rounds), result.rounds);
    return 0;
}
