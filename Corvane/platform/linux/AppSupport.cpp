#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Corvane/platform/Platform.h"
#include "Corvane/platform/linux/Read.h"

namespace Corvane::Platform {

namespace {

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool syncDescriptor(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

void syncFolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    syncDescriptor(fd);
    ::close(fd);
}

}  // namespace

std::string applicationSupportDirectory() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] != '\0') {
        home = h;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home + "/.local/share";
}

bool createFolders(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    // Walk the path from its first component, creating each missing folder in turn.
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        std::string prefix = path.substr(0, pos);
        if (prefix.empty() || prefix.back() == '/') continue;
        if (::mkdir(prefix.c_str(), static_cast<mode_t>(mode)) == 0) {
            ::chmod(prefix.c_str(), static_cast<mode_t>(mode));  // mkdir's mode is filtered by umask
        } else if (errno != EEXIST) {
            return false;
        }
    }
    return isFolder(path);
}

FolderFault folderFault(const std::string& path, bool closed) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? FolderFault::missing : FolderFault::notAFolder;
    if (S_ISLNK(st.st_mode)) return FolderFault::link;
    if (!S_ISDIR(st.st_mode)) return FolderFault::notAFolder;
    if (st.st_uid != ::getuid()) return FolderFault::otherOwner;
    if ((st.st_mode & 022) != 0) return FolderFault::othersCanChange;
    if (closed && (st.st_mode & 077) != 0) return FolderFault::othersCanEnter;
    return FolderFault::none;
}

OwnFolder createOwnFolders(const std::string& base, const std::vector<std::string>& names, unsigned mode) {
    OwnFolder folder{base, FolderFault::none};
    if (!createFolders(base, mode)) folder.fault = FolderFault::missing;
    for (const std::string& name : names) {
        if (folder.fault != FolderFault::none) break;
        folder.path += "/" + name;
        if (::mkdir(folder.path.c_str(), static_cast<mode_t>(mode)) == 0)
            ::chmod(folder.path.c_str(), static_cast<mode_t>(mode));  // mkdir's mode is filtered by umask
        folder.fault = folderFault(folder.path, /*closed=*/false);
    }
    return folder;
}

std::optional<std::string> readWholeFile(const std::string& path, std::size_t limit, bool followLinks) {
    return Linux::readRegularFile(path, limit, followLinks);
}

bool writeFileAtomically(const std::string& path, std::string_view contents, unsigned mode, bool replace) {
    std::string temp = path + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    // The contents reach the disk before the name does, so that a crash or a power loss leaves
    // the old file or the new one, never an empty or partial one.
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && writeAll(fd, contents) && syncDescriptor(fd);
    ok = ::close(fd) == 0 && ok;
    if (ok) {
        if (replace) {
            ok = ::rename(temp.c_str(), path.c_str()) == 0;
        } else {
            ok = ::link(temp.c_str(), path.c_str()) == 0;  // fails when path exists
        }
    }
    if (!ok || !replace) ::unlink(temp.c_str());
    if (ok) syncFolderOf(path);  // makes the new name itself durable; the file is in place either way
    return ok;
}

void removeAbandonedTemporaries(const std::string& path) {
    auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> abandoned;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        // writeFileAtomically's names: the file's own name, a dot and mkstemp's six characters.
        if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) continue;
        bool generated = true;
        for (char c : name.substr(prefix.size())) generated = generated && std::isalnum(static_cast<unsigned char>(c));
        if (generated) abandoned.emplace_back(name);
    }
    ::closedir(dir);
    for (const auto& name : abandoned) ::unlink((folder + "/" + name).c_str());
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool renameFile(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

std::optional<std::uint64_t> regularFileLength(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

std::vector<FolderFile> regularFiles(const std::string& folder) {
    std::vector<FolderFile> files;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return files;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        files.push_back({entry->d_name, static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9});
    }
    ::closedir(dir);
    return files;
}

int processID() { return static_cast<int>(::getpid()); }

std::vector<std::string> processArguments() {
    std::vector<std::string> arguments;
    auto text = Linux::readFile("/proc/self/cmdline", 16 << 20);
    if (!text) return arguments;
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\0', start);
        if (end == std::string::npos) end = text->size();
        arguments.push_back(text->substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

std::optional<std::string> executablePath() {
    std::string buf(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return std::nullopt;
    buf.resize(static_cast<std::size_t>(n));
    constexpr std::string_view deleted = " (deleted)";
    if (buf.size() > deleted.size() && buf.compare(buf.size() - deleted.size(), deleted.size(), deleted) == 0)
        buf.resize(buf.size() - deleted.size());
    return buf;
}

bool startDetached(const std::string& path, const std::vector<std::string>& arguments) {
    // Everything the children need is prepared here: between fork and exec only
    // async-signal-safe calls are made.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        // The intermediate child: a new session, then the program in a grandchild, so that the
        // program is re-parented at once and never becomes our zombie.
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (null > 2) ::close(null);
        }
        ::close_range(3, ~0U, 0);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace Corvane::Platform
