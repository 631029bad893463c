// Pings the app's socket: every INTERVAL milliseconds for SECONDS seconds it connects, hands over
// a line that is none of the app's URLs (which the app takes and drops; an empty line, a second
// start's, would bring the app forward) and waits until the app closes the connection. Each ping is timed from the connect to the close; one that took longer
// than LIMIT milliseconds, or was not answered, is printed. At the end it prints how many pings
// it made and the longest, and ends with 0 when every one was answered within LIMIT, else 1.
//   socket_ping SOCKET SECONDS INTERVAL LIMIT
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kLine[] = "ping\n";

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One ping; the milliseconds it took, or a negative number when it was not answered before
// `deadline`.
double ping(const std::string& path, Clock::time_point deadline) {
    const auto start = Clock::now();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    double took = -1;
    const auto length = static_cast<ssize_t>(sizeof kLine - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::write(fd, kLine, sizeof kLine - 1) == length) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p{fd, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) break;
            char byte;
            const ssize_t n = ::read(fd, &byte, 1);
            if (n == 0) {  // closed: the line was taken
                took = msSince(start);
                break;
            }
            if (n < 0) break;
        }
    }
    ::close(fd);
    return took;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: socket_ping SOCKET SECONDS INTERVAL LIMIT\n");
        return 2;
    }
    const std::string path = argv[1];
    const double seconds = std::atof(argv[2]), interval = std::atof(argv[3]), limit = std::atof(argv[4]);
    const auto begin = Clock::now();
    const auto end = begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    int pings = 0, late = 0;
    double longest = 0;
    for (auto next = begin; Clock::now() < end;) {
        std::this_thread::sleep_until(next);
        const double at = msSince(begin);
        // A ping waits up to the end of the run, and a little beyond, for its answer.
        const double took = ping(path, std::max(end, Clock::now()) + std::chrono::seconds(1));
        ++pings;
        if (took < 0 || took > limit) {
            ++late;
            if (took < 0)
                std::printf("the ping at %.0f ms was not answered\n", at);
            else
                std::printf("the ping at %.0f ms took %.0f ms\n", at, took);
        }
        longest = std::max(longest, took < 0 ? msSince(begin) - at : took);
        next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(interval));
        next = std::max(next, Clock::now());
    }
    std::printf("%d pings, the longest %.1f ms\n", pings, longest);
    return late == 0 ? 0 : 1;
}
