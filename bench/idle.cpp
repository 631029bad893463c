// The running app while nobody looks at it: `quendle --demo` with its popover closed (a system
// tray is started first, so the app shows only its icon). Two figures: the resident memory after
// the first refresh (goal: under 80 MB) and the processor time used over an idle stretch
// (goal: at most 0.1 % of one core), read from /proc/PID/stat (utime + stime).
//
// Needs an X server: run as `xvfb-run -a build/bench_idle`. QUENDLE_IDLE_SECONDS sets the idle
// stretch (default 300 s).
#include <benchmark/benchmark.h>

#include "ProcessStats.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

pid_t spawn(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? 0 : pid;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

using Bench::cpuSeconds;
using Bench::residentMB;

void BM_AppIdle(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X server: run under xvfb-run -a");
        for (auto _ : state) {
        }
        return;
    }
    const double idleSeconds =
        std::getenv("QUENDLE_IDLE_SECONDS") ? std::atof(std::getenv("QUENDLE_IDLE_SECONDS")) : 300;
    const std::string scratch =
        (std::filesystem::temp_directory_path() / ("quendle-idle-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(scratch + "/run");
    chmod((scratch + "/run").c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", (scratch + "/run").c_str(), 1);
    setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);

    pid_t tray = spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
    std::this_thread::sleep_for(std::chrono::seconds(2));
    double cpuShare = 0, mb = 0;
    for (auto _ : state) {
        pid_t app = spawn({QUENDLE_BINARY, "--demo"});
        // The first refresh runs as soon as the event loop does; 5 s leave it well done.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        mb = residentMB(app);
        const double before = cpuSeconds(app);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
        const double used = cpuSeconds(app) - before;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpuShare = 100 * used / wall;
        std::printf(
            "quendle --demo, popover closed: %.2f MB resident after the first refresh; %.3f s of CPU in %.0f s "
            "idle = %.4f %% of one core\n",
            mb, used, wall, cpuShare);
        stop(app);
    }
    stop(tray);
    std::filesystem::remove_all(scratch);
    state.counters["resident_MB"] = mb;
    state.counters["idle_cpu_percent"] = cpuShare;
    if (mb <= 0 || mb >= 80)
        state.SkipWithError("not under 80 MB resident after the first refresh");
    else if (cpuShare > 0.1)
        state.SkipWithError("more than 0.1 % of one core while idle");
}
BENCHMARK(BM_AppIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
