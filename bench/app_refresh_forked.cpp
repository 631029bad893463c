// The app's refresh (the live monitor's measurement, as one refresh calls it) beside 8,000 forked
// children of one parent that share its pages (16 MB it touched before forking), against the same
// refresh beside 8,000 unrelated idle processes (each its own sleep), one after the other in one
// run. QUENDLE_BENCH_PROCESSES sets another number. For each: the first refresh that sees them,
// and the steady refresh after it (the median of 30). The forked group's memory is printed beside
// the sum of its processes' proportional sizes.
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Corvane/Sampler.h"
#include "Corvane/platform/Platform.h"
#include "Quendle/app/Monitor.h"
#include "MemoryHolders.h"

namespace {

long wanted() {
    const char* text = std::getenv("QUENDLE_BENCH_PROCESSES");
    return text ? std::strtol(text, nullptr, 10) : 8000;
}

// A parent that touches `megabytes` and forks `count` children that pause; all die with it.
pid_t forkedPool(long count, std::size_t megabytes) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t parent = ::fork();
    if (parent == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(ready[0]);
        const std::size_t size = megabytes << 20;
        auto* at =
            static_cast<char*>(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        for (std::size_t i = 0; i < size; i += 4096) at[i] = 1;
        const pid_t self = ::getpid();
        for (long i = 0; i < count; ++i) {
            const pid_t child = ::fork();
            if (child < 0) break;
            if (child == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != self) ::_exit(0);
                for (;;) ::pause();
            }
        }
        (void)!::write(ready[1], "r", 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char c;
    (void)!::read(ready[0], &c, 1);
    ::close(ready[0]);
    return parent;
}

// `count` sleep processes, each started on its own.
std::vector<pid_t> idleSleeps(long count) {
    std::vector<pid_t> out;
    for (long i = 0; i < count; ++i) {
        const pid_t child = ::fork();
        if (child < 0) break;
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::execl("/bin/sleep", "sleep", "100000", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        out.push_back(child);
    }
    return out;
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Figures {
    double firstMs = 0, steadyMs = 0;
    std::size_t processes = 0;
    Corvane::Snapshot last;
};

// A fresh live monitor's measurement, primed before the processes start; then the first refresh
// that sees them and 30 steady ones.
template <typename Start>
Figures measure(Start start) {
    auto live = Quendle::Monitor::Dependencies::live({"quendle"});
    auto refresh = [&] { return live.sample(live.ownPID); };
    refresh();
    start();
    Figures f;
    f.processes = Corvane::Platform::listPIDs().size();
    auto at = std::chrono::steady_clock::now();
    refresh();
    f.firstMs = 1e3 * since(at);
    std::vector<double> steady;
    for (int i = 0; i < 30; ++i) {
        at = std::chrono::steady_clock::now();
        f.last = refresh();
        steady.push_back(1e3 * since(at));
    }
    std::sort(steady.begin(), steady.end());
    f.steadyMs = steady[steady.size() / 2];
    return f;
}

}  // namespace

int main() {
    const long count = wanted();
    pid_t pool = -1;
    const Figures forked = measure([&] { pool = forkedPool(count, 16); });
    // No pool to measure, nor one to end: kill(-1) would signal every process this user may signal.
    if (pool <= 0) {
        std::fprintf(stderr, "the forked children could not be started\n");
        return 1;
    }
    std::uint64_t proportional = 0, memory = 0;
    long members = 0;
    for (const auto& g : forked.last.groups)
        if (std::find(g.pids.begin(), g.pids.end(), pool) != g.pids.end()) {
            memory = g.memory;
            members = g.processCount;
            for (auto pid : g.pids) proportional += proportionalSize(pid);
        }
    ::kill(pool, SIGKILL);
    ::waitpid(pool, nullptr, 0);
    ::usleep(500'000);  // its children end with it

    std::vector<pid_t> sleeps;
    const Figures idle = measure([&] { sleeps = idleSleeps(count); });
    for (pid_t pid : sleeps) ::kill(pid, SIGKILL);
    for (pid_t pid : sleeps) ::waitpid(pid, nullptr, 0);

    std::printf("beside %ld forked children of one parent (%zu processes): first refresh %.1f ms, steady %.1f ms\n",
                count, forked.processes, forked.firstMs, forked.steadyMs);
    std::printf("beside %ld unrelated idle processes (%zu processes): first refresh %.1f ms, steady %.1f ms\n", count,
                idle.processes, idle.firstMs, idle.steadyMs);
    std::printf("forked / unrelated: first refresh ratio %.3f, steady ratio %.3f\n", forked.firstMs / idle.firstMs,
                forked.steadyMs / idle.steadyMs);
    std::printf("the forked group: %ld processes, %.1f MB; their proportional sizes add up to %.1f MB\n", members,
                memory / 1e6, proportional / 1e6);
    return 0;
}
