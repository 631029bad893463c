// A small desktop program for the live tests. Run as `NAME THREADS CHILDREN`: it forks CHILDREN
// copies of itself (the same executable), and every process keeps THREADS threads busy. It writes
// one byte to standard output once all processes run, then lives until it is signalled; the
// copies end with it, as an app's helper processes do.
#include <sys/prctl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

std::atomic<unsigned long> sink;

void spin() {
    for (unsigned long i = 0;; ++i) sink.store(i, std::memory_order_relaxed);
}

[[noreturn]] void live(int threads) {
    std::vector<std::thread> busy;
    for (int i = 0; i < threads; ++i) busy.emplace_back(spin);
    for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int threads = argc > 1 ? std::atoi(argv[1]) : 0;
    const int children = argc > 2 ? std::atoi(argv[2]) : 0;
    const pid_t self = ::getpid();
    int ready[2];
    if (::pipe(ready) != 0) return 1;
    for (int i = 0; i < children; ++i) {
        pid_t child = ::fork();
        if (child < 0) return 1;
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != self) ::_exit(1);  // the parent is already gone
            ::close(ready[0]);
            if (::write(ready[1], "c", 1) != 1) ::_exit(1);
            ::close(ready[1]);
            live(threads);
        }
    }
    ::close(ready[1]);
    for (int i = 0; i < children; ++i) {
        char c;
        if (::read(ready[0], &c, 1) != 1) return 1;
    }
    ::close(ready[0]);
    if (::write(1, "r", 1) != 1) return 1;
    live(threads);
}
