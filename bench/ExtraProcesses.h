#pragma once
// Idle processes for the benchmarks that measure a pass over every process: QUENDLE_BENCH_PROCESSES
// extra children (2,000 unless it says otherwise; 0 for none), each parked in pause() and killed
// with their parent.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

class ExtraProcesses {
public:
    ExtraProcesses() {
        const char* wanted = std::getenv("QUENDLE_BENCH_PROCESSES");
        const long count = wanted ? std::strtol(wanted, nullptr, 10) : 2000;
        const pid_t parent = ::getpid();
        for (long i = 0; i < count; ++i) {
            pid_t child = ::fork();
            if (child < 0) {
                std::perror("fork");
                break;
            }
            if (child == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent) ::_exit(0);
                for (;;) ::pause();
            }
            children_.push_back(child);
        }
    }
    ~ExtraProcesses() {
        for (pid_t child : children_) ::kill(child, SIGKILL);
        for (pid_t child : children_) ::waitpid(child, nullptr, 0);
    }
    ExtraProcesses(const ExtraProcesses&) = delete;
    ExtraProcesses& operator=(const ExtraProcesses&) = delete;

    std::size_t count() const { return children_.size(); }

private:
    std::vector<pid_t> children_;
};

// The main of a benchmark that measures a pass over every process: runs the benchmarks the command
// line asks for with the extra processes alive around them. False when the command line holds an
// argument the benchmark library does not know (it has said which).
inline bool runBesideExtraProcesses(int* argc, char** argv) {
    benchmark::Initialize(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(*argc, argv)) return false;
    ExtraProcesses extra;
    std::printf("%zu extra idle processes\n", extra.count());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return true;
}
