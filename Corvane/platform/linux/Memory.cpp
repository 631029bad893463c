// This process's own memory: the heap's free pages and the clean pages of read-only file mappings.
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "Corvane/platform/Platform.h"
#include "Corvane/platform/linux/Fields.h"

namespace Corvane::Platform {

void returnFreedMemory() { ::malloc_trim(0); }

namespace {

// One entry of /proc/self/smaps, as far as the decision needs it.
struct Mapping {
    std::uintptr_t start = 0, end = 0;
    bool readOnly = false;
    bool fileBacked = false;  // a path on a file system and an inode, not "[vdso]", not a deleted file
    std::string path;
    std::uint64_t rss = 0, anonymous = 0, swap = 0, locked = 0;
    bool seenAnonymous = false, seenSwap = false;
    bool specialFlags = false;  // locked, I/O or raw page frames, huge pages, userfaultfd
};

// "start-end perms offset dev inode path".
bool readHeader(std::string_view line, Mapping& m) {
    auto fields = Linux::words(line.substr(0, line.find('/')));
    if (fields.size() < 5) return false;
    std::string_view range = fields[0];
    auto dash = range.find('-');
    if (dash == std::string_view::npos || fields[1].size() < 4) return false;
    auto hex = [](std::string_view text, std::uintptr_t& out) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
        return error == std::errc{} && end == text.data() + text.size();
    };
    if (!hex(range.substr(0, dash), m.start) || !hex(range.substr(dash + 1), m.end) || m.end <= m.start) return false;
    m.readOnly = fields[1][1] != 'w';
    const auto inode = Linux::parseUnsigned(fields[4]);
    const auto slash = line.find('/');
    if (inode && *inode != 0 && slash != std::string_view::npos) {
        m.path = std::string(Linux::trimmed(line.substr(slash)));
        constexpr std::string_view deleted = " (deleted)";
        m.fileBacked = !(m.path.size() >= deleted.size() && m.path.ends_with(deleted));
    }
    return true;
}

void readField(std::string_view line, Mapping& m) {
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    std::string_view key = line.substr(0, colon);
    std::string_view rest = line.substr(colon + 1);
    if (key == "VmFlags") {
        for (std::string_view flag : Linux::words(rest))
            if (flag == "lo" || flag == "io" || flag == "pf" || flag == "ht" || flag == "um" || flag == "uw")
                m.specialFlags = true;
        return;
    }
    std::uint64_t* target = key == "Rss"         ? &m.rss
                            : key == "Anonymous" ? &m.anonymous
                            : key == "Swap"      ? &m.swap
                            : key == "Locked"    ? &m.locked
                                                 : nullptr;
    if (!target) return;
    auto value = Linux::takeUnsigned(rest);
    // An unreadable number counts as pages of the process's own.
    *target = value ? *value : 1;
    if (target == &m.anonymous) m.seenAnonymous = true;
    if (target == &m.swap) m.seenSwap = true;
}

// Pages that a new access reads back, unchanged, from the file: a read-only mapping of a regular
// file with no page of its own (none copied on write, none of those in swap). A read-only mapping
// gains such a page only after an mprotect that makes it writable, which it then shows.
bool holdsOnlyFilePages(const Mapping& m) {
    if (!m.readOnly || !m.fileBacked || m.specialFlags || m.rss == 0) return false;
    if (!m.seenAnonymous || !m.seenSwap || m.anonymous != 0 || m.swap != 0 || m.locked != 0) return false;
    struct stat st {};
    return ::stat(m.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void dropIfClean(const Mapping& m) {
    if (holdsOnlyFilePages(m)) ::madvise(reinterpret_cast<void*>(m.start), m.end - m.start, MADV_DONTNEED);
}

}  // namespace

void dropCleanFilePages() {
    int fd = ::open("/proc/self/smaps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // Read as it goes, each mapping decided as soon as its entry ends with its VmFlags line (an
    // entry without one is left alone): one pass with a fixed buffer, and no mapping's state is
    // older than its own entry.
    Mapping current;
    bool inEntry = false;
    std::string line;
    auto take = [&](std::string_view text) {
        const auto space = text.find(' ');
        const std::string_view first = text.substr(0, space);
        if (first.find('-') != std::string_view::npos && first.find(':') == std::string_view::npos) {
            current = Mapping{};
            inEntry = readHeader(text, current);
        } else if (inEntry) {
            readField(text, current);
            if (text.starts_with("VmFlags:")) {
                dropIfClean(current);
                inEntry = false;
            }
        }
    };
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::string_view chunk(buffer, static_cast<std::size_t>(n));
        for (auto newline = chunk.find('\n'); newline != std::string_view::npos; newline = chunk.find('\n')) {
            line.append(chunk.substr(0, newline));
            take(line);
            line.clear();
            chunk.remove_prefix(newline + 1);
        }
        line.append(chunk);
    }
    ::close(fd);
}

}  // namespace Corvane::Platform
