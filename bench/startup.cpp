// The agents' modes must not pay for the GUI: `quendle status --demo` within 10 ms of wall time
// (median of 50 runs) and `quendle mcp` under 10 MB resident after its initialize. With
// QUENDLE_BASELINE=path/to/an/older/quendle the same figures are taken for that build too, one
// beside the other, so that both are measured on the same machine in the same run.
#include <benchmark/benchmark.h>

#include "ProcessStats.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Index 0 is this build and index 1, if there is one, the baseline. The benchmarks below take such
// an index as their argument and rely on this order.
std::vector<std::string> binaries() {
    std::vector<std::string> list{QUENDLE_BINARY};
    if (const char* baseline = std::getenv("QUENDLE_BASELINE")) list.push_back(baseline);
    return list;
}

// Measures one whole life of the process, from just before the spawn until its exit has been
// collected. The output goes to /dev/null so that a terminal's speed plays no part.
double statusMilliseconds(const std::string& binary) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Local copies, because the argument array needs mutable characters that stay in place during
    // the spawn.
    std::string path = binary, word = "status", flag = "--demo";
    char* argv[] = {path.data(), word.data(), flag.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) != 0) throw std::runtime_error("spawn");
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_StatusDemoWallTime(benchmark::State& state) {
    const std::string binary = binaries()[static_cast<std::size_t>(state.range(0))];
    std::vector<double> runs;
    for (auto _ : state) {
        double ms = statusMilliseconds(binary);
        // The library expects seconds: 8 ms is passed as 0.008.
        state.SetIterationTime(ms / 1000);
        runs.push_back(ms);
    }
    std::sort(runs.begin(), runs.end());
    // The upper middle value: of 50 sorted runs it is index 25, the 26th fastest. One disturbed
    // run hardly moves it. The fixed iteration count keeps the list from being empty.
    const double median = runs[runs.size() / 2];
    state.counters["median_ms"] = median;
    std::printf("%s status --demo: median %.2f ms of %zu runs (fastest %.2f, slowest %.2f)\n", binary.c_str(), median,
                runs.size(), runs.front(), runs.back());
    // The goal binds this build alone; a baseline at index 1 is printed for comparison and cannot
    // fail.
    if (state.range(0) == 0 && median > 10) state.SkipWithError("quendle status --demo takes more than 10 ms");
}

void BM_MCPResident(benchmark::State& state) {
    // A server that dies early then shows up as a failed write and an exception, not as a signal
    // that ends the program.
    signal(SIGPIPE, SIG_IGN);
    const std::string binary = binaries()[static_cast<std::size_t>(state.range(0))];
    double mb = 0;
    for (auto _ : state) {
        int in[2], out[2];
        if (pipe(in) || pipe(out)) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // Closed in the child after the duplication. A copy of in[1] left there would keep its
        // input open and it would not end when this side closes the pipe.
        for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
        std::string path = binary, word = "mcp";
        char* argv[] = {path.data(), word.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) != 0) throw std::runtime_error("spawn");
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        // With this end still open here, the read below could not notice a server that has exited.
        close(out[1]);
        const std::string init =
            R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
            "\n";
        if (write(in[1], init.data(), init.size()) != static_cast<ssize_t>(init.size()))
            throw std::runtime_error("write");
        char buffer[65536];
        std::string got;
        // The answer may come in pieces, so reading goes on until its line is complete. Only then
        // is initialize known to be finished.
        while (got.find('\n') == std::string::npos) {
            ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) throw std::runtime_error("read");
            got.append(buffer, static_cast<std::size_t>(n));
        }
        // Gives the server time to settle after its answer before the memory is read.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        mb = Bench::residentMB(pid);
        // The memory has been read by now, so the server may end: closing its input comes first,
        // because waitpid would otherwise wait for a process that is waiting for input.
        close(in[1]);
        int code = 0;
        waitpid(pid, &code, 0);
        close(out[0]);
    }
    state.counters["resident_MB"] = mb;
    std::printf("%s mcp: %.2f MB resident after initialize\n", binary.c_str(), mb);
    // Again just index 0 is held to the goal: 9.9 passes, 10 does not.
    if (state.range(0) == 0 && mb >= 10) state.SkipWithError("quendle mcp is not under 10 MB resident");
}

void registerAll() {
    // DenseRange includes both ends. One binary gives the range 0 to 0, and a baseline makes it 0
    // to 1.
    const long count = static_cast<long>(binaries().size());
    // Registered by a call rather than by the macro, since the number of variants depends on the
    // environment at run time. Output lines of the two builds thus stand beside each other.
    benchmark::RegisterBenchmark("StatusDemoWallTime", BM_StatusDemoWallTime)
        ->DenseRange(0, count - 1)
        ->Iterations(50)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MCPResident", BM_MCPResident)
        ->DenseRange(0, count - 1)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

// The initialiser of this constant runs before main, so the benchmarks are registered by the time
// the library is asked to run them.
const bool registered = (registerAll(), true);

}  // namespace
