// Processes that hold memory, for the sampler's tests and benchmarks. Each reports ready with one
// byte on standard output once its memory is touched, then sleeps until it is killed or its
// parent ends.
//   memory_helper own MB             MB of its own
//   memory_helper pool MB N [K OWN]  MB of its own, then N forked children that share it; the
//                                    first K children touch OWN MB of their own as well. On
//                                    SIGUSR1 the children write over all the memory they share
//                                    (the parent ignores it), each page then copied into each.
//   memory_helper shared FILE MB     the first MB of FILE mapped shared and touched
//   memory_helper exec MB PROGRAM ARG...
//                                    MB of its own; on SIGUSR1 it executes PROGRAM with ARGs in
//                                    its place (same process, same start time)
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

volatile sig_atomic_t writeAsked = 0;

[[noreturn]] void readyThenSleep() {
    (void)!::write(1, "r", 1);
    for (;;) ::pause();
}

volatile sig_atomic_t execNow = 0;

void touch(unsigned char* at, std::size_t size) {
    for (std::size_t i = 0; i < size; i += 4096) at[i] = static_cast<unsigned char>(i / 4096 + 1);
}

unsigned char* ownMemory(std::size_t size) {
    auto* at =
        static_cast<unsigned char*>(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (at == MAP_FAILED) return nullptr;
    touch(at, size);
    return at;
}

// A forked child: `own` MB of its own touched, then one byte on `ready`, then asleep until asked
// to write over `shared`.
[[noreturn]] void child(pid_t parent, unsigned char* shared, std::size_t size, std::size_t own, int ready) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(0);
    if (own > 0 && !ownMemory(own)) ::_exit(1);
    struct sigaction asked {};
    asked.sa_handler = [](int) { writeAsked = 1; };
    ::sigaction(SIGUSR1, &asked, nullptr);
    (void)!::write(ready, "c", 1);
    ::close(ready);
    for (;;) {
        ::pause();
        if (writeAsked) {
            writeAsked = 0;
            touch(shared, size);
        }
    }
}

// `megabytes` (a number in text) of private memory, touched; false when it cannot be had.
bool holdOwn(const char* megabytes) { return ownMemory(std::strtoul(megabytes, nullptr, 10) << 20) != nullptr; }

}  // namespace

int main(int argc, char** argv) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc < 3) return 2;
    const std::string_view mode = argv[1];
    if (mode == "own" || mode == "pool") {
        const std::size_t size = std::strtoul(argv[2], nullptr, 10) << 20;
        unsigned char* at = ownMemory(size);
        if (!at) return 1;
        const long children = mode == "pool" && argc > 3 ? std::strtol(argv[3], nullptr, 10) : 0;
        const long withOwn = argc > 5 ? std::strtol(argv[4], nullptr, 10) : 0;
        const std::size_t own = argc > 5 ? std::strtoul(argv[5], nullptr, 10) << 20 : 0;
        ::signal(SIGUSR1, SIG_IGN);
        int ready[2];
        if (::pipe(ready) != 0) return 1;
        const pid_t parent = ::getpid();
        for (long i = 0; i < children; ++i) {
            const pid_t forked = ::fork();
            if (forked < 0) return 1;
            if (forked == 0) {
                ::close(ready[0]);
                child(parent, at, size, i < withOwn ? own : 0, ready[1]);
            }
        }
        ::close(ready[1]);
        char said;
        for (long i = 0; i < children; ++i)
            if (::read(ready[0], &said, 1) != 1) return 1;  // every child has its memory
        ::close(ready[0]);
        readyThenSleep();
    }
    if (mode == "exec" && argc > 3) {
        // Blocked but while waiting, so that a signal sent before the wait still counts.
        sigset_t usr1, waiting;
        ::sigemptyset(&usr1);
        ::sigaddset(&usr1, SIGUSR1);
        ::sigprocmask(SIG_BLOCK, &usr1, &waiting);
        struct sigaction action {};
        action.sa_handler = [](int) { execNow = 1; };
        ::sigaction(SIGUSR1, &action, nullptr);
        if (!holdOwn(argv[2])) return 1;
        (void)!::write(1, "r", 1);
        while (!execNow) ::sigsuspend(&waiting);
        ::sigprocmask(SIG_SETMASK, &waiting, nullptr);
        ::execv(argv[3], argv + 3);
        return 1;
    }
    if (mode == "shared" && argc > 3) {
        const std::size_t size = std::strtoul(argv[3], nullptr, 10) << 20;
        const int fd = ::open(argv[2], O_RDWR | O_CLOEXEC);
        if (fd < 0) return 1;
        auto* at = static_cast<unsigned char*>(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        if (at == MAP_FAILED) return 1;
        touch(at, size);
        readyThenSleep();
    }
    return 2;
}
