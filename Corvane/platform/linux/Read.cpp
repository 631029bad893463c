/*
 * Places paths under a root directory and reads files there up to a byte limit. The readers open a
 * descriptor and hand it to readOpenFile, which closes it on success and on failure. A failed open
 * or read gives nullopt, while an empty file gives an empty string.
 */
#include "Corvane/platform/linux/Read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Corvane/platform/linux/Fields.h"

namespace Corvane::Platform::Linux {

std::string joinRoot(std::string_view root, std::string_view path) {
    std::string r(root);
    while (!r.empty() && r.back() == '/') r.pop_back();
    // A root of "/" is stripped to nothing and leaves the path unchanged; "/tmp/r/" with "proc"
    // gives "/tmp/r/proc".
    if (r.empty()) return std::string(path);
    if (!path.empty() && path.front() != '/') r.push_back('/');
    r.append(path);
    return r;
}

namespace {

std::optional<std::string> readOpenFile(int fd, std::size_t limit) {
    std::string out;
    char buf[8192];
    while (out.size() < limit) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // The last read can overshoot: with a limit of 4096, one read may bring 8192 bytes.
    if (out.size() > limit) out.resize(limit);
    return out;
}

}  // namespace

std::optional<std::string> readFile(const std::string& path, std::size_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return readOpenFile(fd, limit);
}

std::optional<std::string> readRegularFile(const std::string& path, std::size_t limit, bool followLinks) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Checking the open descriptor, not the path, ties the answer to the very file that is read
    // next.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    return readOpenFile(fd, limit);
}

std::optional<std::string> readFirstLine(const std::string& path) {
    auto text = readFile(path, 64 * 1024);
    if (!text) return std::nullopt;
    std::string_view whole = *text;
    return std::string(trimmed(whole.substr(0, whole.find('\n'))));
}

}  // namespace Corvane::Platform::Linux
