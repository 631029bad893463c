// Advisory file locks (flock): released by the kernel when the holder closes the file or dies.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Corvane/platform/Platform.h"

namespace Corvane::Platform {

std::unique_ptr<FileLock> FileLock::tryAcquire(const std::string& path, unsigned mode) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return nullptr;
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FileLock>(fd);
}

FileLock::~FileLock() {
    ::close(fd_);  // closing the last descriptor of the open file releases the lock
}

bool FileLock::isAt(const std::string& path) const {
    struct stat held {
    }, named{};
    if (::fstat(fd_, &held) != 0 || ::stat(path.c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace Corvane::Platform
