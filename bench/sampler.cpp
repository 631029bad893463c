// The priming pass of a new sampler and a steady-state sample (primed, no tool reads) against a
// bare pass that only reads /proc/PID/stat and /proc/PID/status of every process, measured side by
// side with 2,000 extra idle processes (QUENDLE_BENCH_PROCESSES sets another number) and beside
// QUENDLE_BENCH_GROUPS groups of forked processes (none unless it says so); the same with an index
// of many desktop apps that claim every running process. The steady sample is timed pass by pass
// over enough passes to hold every periodic reading twice (a process's status every 8 passes, its
// proportional figures every 64): their mean, median and worst. Beside the groups, a new
// sampler's first measurement, as a one-shot command takes it: its time, and what it finds an
// uneven group holds.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "Corvane/Sampler.h"
#include "Corvane/platform/Platform.h"
#include "ExtraProcesses.h"
#include "MemoryHolders.h"

namespace {

// Steady passes timed in one run: two whole cycles of the periodic readings and two more.
constexpr std::size_t kPasses = 130;
// Groups started at most: each holds 40 MB.
constexpr long kMostGroups = 150;

// QUENDLE_BENCH_GROUPS groups of 10 forked processes that share the 40 MB their parent touched
// before forking and never write to it, each group a program of its own; beside them one uneven
// group of 10 over 8 MB, 6 of whose children hold 12 MB of their own, so that its members' shares
// of their footprints differ. Killed and reaped at the end.
struct ForkedGroups {
    MemoryHolders holders;
    long started = 0;
    pid_t uneven = -1;
    ForkedGroups() {
        const char* wanted = std::getenv("QUENDLE_BENCH_GROUPS");
        const long count = std::clamp(wanted ? std::strtol(wanted, nullptr, 10) : 0L, 0L, kMostGroups);
        for (long i = 0; i < count; ++i) {
            if (holders.start("group" + std::to_string(i), {"pool", "40", "9"}) < 0) break;
            ++started;
        }
        if (count > 0) uneven = holders.start("uneven", {"pool", "8", "9", "6", "12"});
    }
};

// Opens, reads and closes both files of every process; returns the number of processes.
std::size_t barePass() {
    // Reads without parsing, which makes this the floor against which the sampler's passes are
    // compared.
    DIR* proc = ::opendir("/proc");
    if (!proc) return 0;
    std::size_t processes = 0;
    char buffer[8192];
    // Room enough for the longest name: 6 characters of "/proc/", up to 255 of d_name, a slash,
    // "status" and the final null come to 269.
    char path[300];
    while (dirent* entry = ::readdir(proc)) {
        // Process folders are named by their number; entries such as "self" and "meminfo" are
        // passed over.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        for (const char* file : {"stat", "status"}) {
            std::snprintf(path, sizeof path, "/proc/%s/%s", entry->d_name, file);
            int fd = ::open(path, O_RDONLY | O_CLOEXEC);
            // A process may end between the listing and the open. Its files are then skipped, but
            // it still counts in the total below.
            if (fd < 0) continue;
            benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
            ::close(fd);
        }
        ++processes;
    }
    ::closedir(proc);
    return processes;
}

// One sampler for the whole program, shared by the benchmarks that call this, so the first-time
// cost is paid before their loops.
Corvane::Sampler& primedSampler() {
    static Corvane::Sampler sampler;
    // The comma expression takes one sample and yields true. As the initialiser of a static it
    // runs on the first call and not again.
    static bool primed = (sampler.sample({}, ::getpid()), true);
    (void)primed;
    return sampler;
}

// A desktop with many apps: an applications folder with an entry for every distinct executable
// of the running processes (so that every process belongs to an app) and one for each program of
// /usr/bin, up to 400 entries.
struct ManyApps {
    std::string folder;
    // Counts the files written, and numbers them from 1 while they are written.
    std::size_t entries = 0;
    ManyApps() {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/quendle-bench-XXXXXX";
        folder = ::mkdtemp(pattern) ? pattern : "/tmp";
        std::filesystem::create_directories(folder + "/applications");
        // A set, because many processes share an executable: ten shells running the same program
        // give one entry.
        std::set<std::string> programs;
        for (const auto& p : std::filesystem::directory_iterator("/proc")) {
            std::error_code error;
            // The error code form does not throw. Entries of /proc without a readable exe link,
            // such as plain files, kernel threads and other people's processes, are passed over.
            auto exe = std::filesystem::read_symlink(p.path() / "exe", error);
            if (!error) programs.insert(exe.string());
        }
        std::error_code error;
        for (const auto& p : std::filesystem::directory_iterator("/usr/bin", error)) {
            // The limit counts the executables already collected from /proc: with 150 of them,
            // /usr/bin adds at most 250. It is checked here alone, so no running program is
            // dropped because of it.
            if (programs.size() >= 400) break;
            programs.insert(p.path().string());
        }
        for (const auto& program : programs) {
            const std::string n = std::to_string(++entries);
            // The stream is a temporary, closed at the end of the statement, so the file is
            // complete before the next one begins. The quotes in Exec keep a path with spaces
            // together.
            std::ofstream(folder + "/applications/app" + n + ".desktop")
                << "[Desktop Entry]\nType=Application\nName=App " << n << "\nName[de]=Programm " << n << "\nExec=\""
                << program << "\" %U\nIcon=app\n";
        }
    }
    ~ManyApps() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// Created on first use and shared, so the sampler and the index benchmark read the same folder.
ManyApps& manyApps() {
    static ManyApps apps;
    return apps;
}

Corvane::Sampler& primedSamplerWithManyApps() {
    // The settings are built by a lambda that calls manyApps(), so the folder exists before the
    // sampler does. Statics are destroyed in reverse order of completion, so the folder also
    // outlasts the sampler.
    static Corvane::Sampler sampler([] {
        Corvane::Sampler::System system;
        system.applicationFolders =
            std::vector<std::string>{manyApps().folder + "/applications", "/usr/share/applications"};
        return system;
    }());
    // As in primedSampler, the first sample is taken once, outside the loops that are timed.
    static bool primed = (sampler.sample({}, ::getpid()), true);
    (void)primed;
    return sampler;
}

// The priming pass of a new sampler: from the call until its one-second wait, which is skipped.
double primingSeconds() {
    Corvane::Sampler::System system;
    std::chrono::steady_clock::time_point waited;
    // Replaces the real pause: it notes the time and returns at once. The captured `waited` is
    // declared before the sampler and so outlives it.
    system.sleep = [&](double) { waited = std::chrono::steady_clock::now(); };
    Corvane::Sampler sampler(std::move(system));
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sampler.sample({}, ::getpid()));
    // Ends at the moment the wait was asked for, so what sample does after the pause is left out,
    // as is the construction of the sampler.
    return std::chrono::duration<double>(waited - start).count();
}

// Processor time of all threads of this process, user and kernel together. Unlike the wall clock
// it does not advance while the process waits.
double processCPUSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct SideBySide {
    double bareSeconds = 0, sampleSeconds = 0, primingSeconds = 0, sampleCPUSeconds = 0;
    std::size_t processes = 0, rounds = 0, primings = 0;
    std::vector<double> passes;  // each steady sample's time

    // The pass time that the share `q` of the passes take at most.
    double quantile(double q) const {
        if (passes.empty()) return 0;
        std::vector<double> sorted = passes;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * static_cast<double>(sorted.size())))];
    }
    double median() const { return quantile(0.5); }
    double worst() const { return passes.empty() ? 0 : *std::max_element(passes.begin(), passes.end()); }
} result, resultWithManyApps;

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A new sampler's first measurement beside the groups, with its wait.
struct FirstMeasurement {
    double seconds = 0;
    double unevenMiB = 0, unevenProportionalMiB = 0;
};

FirstMeasurement firstMeasurement(pid_t uneven) {
    FirstMeasurement out;
    const auto start = std::chrono::steady_clock::now();
    Corvane::Sampler sampler;
    const Corvane::Snapshot s = sampler.sample({}, ::getpid());
    out.seconds = since(start);
    for (const auto& g : s.groups) {
        if (std::find(g.pids.begin(), g.pids.end(), uneven) == g.pids.end()) continue;
        out.unevenMiB = static_cast<double>(g.memory) / (1 << 20);
        for (Corvane::PID pid : g.pids)
            out.unevenProportionalMiB += static_cast<double>(proportionalSize(pid)) / (1 << 20);
    }
    return out;
}

}  // namespace

static void BM_BarePass(benchmark::State& state) {
    std::size_t processes = 0;
    // The counter reports the number found by the last pass, not a sum.
    for (auto _ : state) processes = barePass();
    state.counters["processes"] = static_cast<double>(processes);
}
BENCHMARK(BM_BarePass)->Unit(benchmark::kMicrosecond);

static void BM_SampleSteadyState(benchmark::State& state) {
    auto& sampler = primedSampler();
    for (auto _ : state) benchmark::DoNotOptimize(sampler.sample({}, ::getpid()));
}
BENCHMARK(BM_SampleSteadyState)->Unit(benchmark::kMicrosecond);

// Manual time leaves out creating and destroying the sampler, which primingSeconds does around the
// part it measures.
static void BM_PrimingPass(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(primingSeconds());
}
BENCHMARK(BM_PrimingPass)->Unit(benchmark::kMicrosecond)->UseManualTime();

// Both in turn in each round, so that both see the same machine; a whole number of cycles of the
// periodic readings. A few new samplers' priming passes after them.
static void BM_SampleOverBarePass(benchmark::State& state) {
    auto& sampler = primedSampler();
    SideBySide run;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        run.processes += barePass();
        run.bareSeconds += since(start);
        start = std::chrono::steady_clock::now();
        const double cpu = processCPUSeconds();
        benchmark::DoNotOptimize(sampler.sample({}, ::getpid()));
        run.sampleCPUSeconds += processCPUSeconds() - cpu;
        run.passes.push_back(since(start));
        run.sampleSeconds += run.passes.back();
        ++run.rounds;
    }
    for (; run.primings < 3; ++run.primings) run.primingSeconds += primingSeconds();
    const double mean = run.sampleSeconds / static_cast<double>(run.rounds);
    state.counters["ratio"] = run.sampleSeconds / run.bareSeconds;
    state.counters["worst_over_median"] = run.worst() / run.median();
    state.counters["priming_over_steady"] = run.primingSeconds / static_cast<double>(run.primings) / mean;
    state.counters["bare_us_per_process"] = 1e6 * run.bareSeconds / static_cast<double>(run.processes);
    state.counters["processes"] = static_cast<double>(run.processes) / static_cast<double>(run.rounds);
    result = run;
}
BENCHMARK(BM_SampleOverBarePass)->Unit(benchmark::kMicrosecond)->Iterations(kPasses);

static void BM_SampleWithManyAppsOverBarePass(benchmark::State& state) {
    // The first call writes the desktop entries and takes the priming sample, both before the
    // timed loop.
    auto& sampler = primedSamplerWithManyApps();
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
    state.counters["entries"] = static_cast<double>(manyApps().entries);
    resultWithManyApps = run;
}
BENCHMARK(BM_SampleWithManyAppsOverBarePass)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Reading the index of many apps, as a new sampler or a changed folder does.
static void BM_DesktopIndexOfManyApps(benchmark::State& state) {
    // Just the generated folder, without the system's own, so the entries counter matches what is
    // read.
    const std::vector<std::string> folders{manyApps().folder + "/applications"};
    for (auto _ : state) {
        // A new object in each iteration, so that no index from the previous one can be reused.
        Corvane::Platform::DesktopApps apps(folders);
        benchmark::DoNotOptimize(apps.apps().data());
    }
    state.counters["entries"] = static_cast<double>(manyApps().entries);
}
BENCHMARK(BM_DesktopIndexOfManyApps)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    ForkedGroups groups;
    if (groups.started > 0)
        std::printf("%ld groups of 10 forked processes over 40 MB, and an uneven one\n", groups.started);
    if (!runBesideExtraProcesses(&argc, argv)) return 1;
    if (result.rounds > 0) {
        const double rounds = static_cast<double>(result.rounds);
        const double mean = result.sampleSeconds / rounds;
        const double priming = result.primingSeconds / static_cast<double>(result.primings);
        std::printf(
            "per round: bare pass %.1f ms, steady-state sample %.1f ms (mean of %zu passes; median %.1f ms, 90th "
            "percentile %.1f ms, worst %.1f ms), priming pass with the pass ahead in its wait %.1f ms\n"
            "steady-state sample / bare pass: ratio %.3f; worst pass / median pass: ratio %.2f; priming pass / "
            "steady-state sample: ratio %.3f\n"
            "(bare pass %.1f us per process, steady-state sample %.1f us and %.1f us of processor time per process, "
            "%.0f processes, %zu rounds)\n",
            1e3 * result.bareSeconds / rounds, 1e3 * mean, result.rounds, 1e3 * result.median(),
            1e3 * result.quantile(0.9), 1e3 * result.worst(), 1e3 * priming, result.sampleSeconds / result.bareSeconds,
            result.worst() / result.median(), priming / mean,
            1e6 * result.bareSeconds / static_cast<double>(result.processes),
            1e6 * result.sampleSeconds / static_cast<double>(result.processes),
            1e6 * result.sampleCPUSeconds / static_cast<double>(result.processes),
            static_cast<double>(result.processes) / rounds, result.rounds);
    }
    if (groups.uneven > 0) {
        const FirstMeasurement first = firstMeasurement(groups.uneven);
        std::printf(
            "a new sampler's first measurement: %.3f s; the uneven group %.1f MiB, its processes' proportional "
            "sizes %.1f MiB (%+.1f %%)\n",
            first.seconds, first.unevenMiB, first.unevenProportionalMiB,
            100 * (first.unevenMiB / first.unevenProportionalMiB - 1));
    }
    if (resultWithManyApps.rounds > 0)
        std::printf(
            "with %zu desktop apps claiming every process: steady-state sample / bare pass: ratio %.3f (%zu rounds)\n",
            manyApps().entries, resultWithManyApps.sampleSeconds / resultWithManyApps.bareSeconds,
            resultWithManyApps.rounds);
    return 0;
}
