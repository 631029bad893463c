// A small desktop program for the live tests. Run as `NAME THREADS CHILDREN [GATE]`: it forks
// CHILDREN copies of itself (the same executable), and every process keeps THREADS threads busy.
// It writes one byte to standard output once all processes run, then lives until it is signalled.
// Asked to quit (SIGTERM), it quits as an app with helper processes does: the main process passes
// the request on to its helpers, waits for them and then ends by the same signal; it ends with
// status 3 instead when a helper ended any other way. With GATE, a descriptor open for reading,
// the main process first finishes its work before quitting: it waits until that pipe is closed.
// Should the parent die, every process is killed.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

std::atomic<unsigned long> sink;

constexpr int kMaxChildren = 64;
pid_t helperPIDs[kMaxChildren];
int childCount = 0;
int gate = -1;

void spin() {
    for (unsigned long i = 0;; ++i) sink.store(i, std::memory_order_relaxed);
}

[[noreturn]] void live(int threads) {
    std::vector<std::thread> busy;
    for (int i = 0; i < threads; ++i) busy.emplace_back(spin);
    for (;;) ::pause();
}

// Only async-signal-safe calls here.
void quit(int) {
    if (gate >= 0) {
        char c;
        for (;;) {
            const ssize_t n = ::read(gate, &c, 1);
            if (n == 0 || (n < 0 && errno != EINTR)) break;
        }
    }
    for (int i = 0; i < childCount; ++i) ::kill(helperPIDs[i], SIGTERM);
    bool clean = true;
    for (int i = 0; i < childCount; ++i) {
        int status = 0;
        pid_t got;
        do got = ::waitpid(helperPIDs[i], &status, 0);
        while (got < 0 && errno == EINTR);
        if (got != helperPIDs[i] || !WIFSIGNALED(status) || WTERMSIG(status) != SIGTERM) clean = false;
    }
    if (!clean) ::_exit(3);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    ::sigaction(SIGTERM, &plain, nullptr);
    ::raise(SIGTERM);  // blocked while this handler runs: it ends the process as it returns
}

}  // namespace

int main(int argc, char** argv) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int threads = argc > 1 ? std::atoi(argv[1]) : 0;
    const int wanted = argc > 2 ? std::atoi(argv[2]) : 0;
    const int children = wanted < kMaxChildren ? wanted : kMaxChildren;
    gate = argc > 3 ? std::atoi(argv[3]) : -1;
    struct sigaction polite {};
    polite.sa_handler = quit;
    ::sigaction(SIGTERM, &polite, nullptr);
    const pid_t self = ::getpid();
    int ready[2];
    if (::pipe(ready) != 0) return 1;
    for (int i = 0; i < children; ++i) {
        pid_t child = ::fork();
        if (child < 0) return 1;
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != self) ::_exit(1);  // the parent is already gone
            childCount = 0;                       // a helper has no helpers of its own
            if (gate >= 0) ::close(gate);
            gate = -1;
            ::close(ready[0]);
            if (::write(ready[1], "c", 1) != 1) ::_exit(1);
            ::close(ready[1]);
            live(threads);
        }
        helperPIDs[childCount++] = child;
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
