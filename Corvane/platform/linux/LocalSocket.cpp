// The running app's local socket: where it lies, the one-app lock, and the client that hands a
// line to the app.

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "Corvane/platform/Platform.h"

namespace Corvane::Platform {

namespace {

// A folder of this user, not a symbolic link, that nobody else may enter or change.
bool isPrivateFolder(const std::string& path) { return folderFault(path, /*closed=*/true) == FolderFault::none; }

// The user's name when it is made of safe characters only, else the user id.
std::string userTag() {
    std::string name;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) name = pw->pw_name;
    bool safe = !name.empty();
    for (char c : name) {
        safe = safe && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-');
    }
    return safe ? name : std::to_string(::getuid());
}

class FD {
public:
    explicit FD(int fd) : fd_(fd) {}
    ~FD() {
        if (fd_ >= 0) ::close(fd_);
    }
    FD(const FD&) = delete;
    FD& operator=(const FD&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::optional<std::string> appSocketPath() {
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string systemRuntime = "/run/user/" + std::to_string(::getuid());
    if (runtime && runtime[0] == '/' && isPrivateFolder(runtime)) {
        folder = runtime;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    } else if (isPrivateFolder(systemRuntime)) {
        folder = systemRuntime;
    } else {
        folder = "/tmp/quendle-" + std::to_string(::getuid());
        ::mkdir(folder.c_str(), 0700);
        // Someone else may have made it first, or opened it to others: then the person's own
        // data folder holds the socket.
        if (!isPrivateFolder(folder)) {
            folder = applicationSupportDirectory() + "/Quendle/run";
            createFolders(folder, 0700);
            if (!isPrivateFolder(folder)) return std::nullopt;
        }
    }
    std::string path = folder + "/quendle-" + userTag();
    if (path.size() + 1 > sizeof(sockaddr_un{}.sun_path)) return std::nullopt;
    return path;
}

int listenOnLocalSocket(const std::string& path) {
    sockaddr_un address{};
    if (path.empty() || path.size() + 1 > sizeof address.sun_path) return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
    // The folder is closed to others; the socket itself is made the user's alone before anyone
    // can be let in.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

LocalConnection acceptLocalConnection(int listenFD) {
    for (;;) {
        int fd = ::accept4(listenFD, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) return {LocalConnection::Result::connection, fd};
        switch (errno) {
            case EINTR:
            case ECONNABORTED:
            case EPROTO: continue;  // that one went away; the next may be there
            case EAGAIN: return {LocalConnection::Result::none, -1};
            case EMFILE:
            case ENFILE:
            case ENOBUFS:
            case ENOMEM: return {LocalConnection::Result::later, -1};
            default: return {LocalConnection::Result::broken, -1};
        }
    }
}

void closeDescriptor(int fd) {
    if (fd >= 0) ::close(fd);
}

bool holdExclusiveLock(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    return true;  // the descriptor stays open, and the lock held, until the process ends
}

bool peerIsSameUser(int socketFD) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return ::getsockopt(socketFD, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           length == sizeof credentials && credentials.uid == ::getuid();
}

bool sendToLocalSocket(const std::string& path, std::string_view line, double seconds) {
    sockaddr_un address{};
    if (path.empty() || path.size() + 1 > sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());

    FD socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return false;
    // A listener whose queue is full keeps a connect waiting: not longer than the read below.
    const auto wait = std::chrono::duration<double>(seconds);
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(seconds);
    limit.tv_usec = static_cast<suseconds_t>((seconds - static_cast<double>(limit.tv_sec)) * 1e6);
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    int connected;
    do {
        connected = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (connected != 0 && errno == EINTR);
    if (connected != 0 || !peerIsSameUser(socket.get())) return false;

    std::string message(line);
    message.push_back('\n');
    std::string_view rest = message;
    while (!rest.empty()) {
        ssize_t n = ::send(socket.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::shutdown(socket.get(), SHUT_WR);

    // The listener closes the connection once it has read the line.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{socket.get(), POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buffer[256];
        ssize_t n = ::read(socket.get(), buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

}  // namespace Corvane::Platform
