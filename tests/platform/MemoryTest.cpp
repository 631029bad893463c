#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "Corvane/platform/Platform.h"
#include "TempTree.h"

using namespace Corvane::Platform;

namespace {

constexpr int kPages = 16;

// The Rss of the mapping that starts at `at`, in kB, from /proc/self/smaps; -1 when not found.
long rssKB(const void* at) {
    char start[32];
    std::snprintf(start, sizeof start, "%lx-", reinterpret_cast<unsigned long>(at));
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        if (line.rfind(start, 0) == 0)
            inside = true;
        else if (inside && line.rfind("Rss:", 0) == 0)
            return std::stol(line.substr(4));
    }
    return -1;
}

struct MappingCase {
    const char* name;
    int prot;            // the protection while it is set up
    int flags;           // MAP_PRIVATE or MAP_SHARED, with MAP_ANONYMOUS for memory of no file
    bool write;          // a byte written into the first page (copied on write when private)
    bool readOnlyLater;  // then mprotect(PROT_READ)
    bool dropped;        // the pages are expected out of the page tables afterwards
};

const MappingCase kCases[] = {
    {"read-only private file", PROT_READ, MAP_PRIVATE, false, false, true},
    {"read-only shared file", PROT_READ, MAP_SHARED, false, false, true},
    {"writable private file, written", PROT_READ | PROT_WRITE, MAP_PRIVATE, true, false, false},
    {"writable private file, only read", PROT_READ | PROT_WRITE, MAP_PRIVATE, false, false, false},
    {"read-only private file with a copied page", PROT_READ | PROT_WRITE, MAP_PRIVATE, true, true, false},
    {"anonymous, made read-only", PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, true, true, false},
};

// Each case in a child process, whose own libraries' pages are dropped as well; the child's
// findings come back as text, empty when all held.
std::string runCase(const MappingCase& c, const std::string& file) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    pid_t child = ::fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        ::close(fds[0]);
        std::ostringstream out;
        const std::size_t size = kPages * pageSize();
        const bool anonymous = c.flags & MAP_ANONYMOUS;
        int fd =
            anonymous ? -1 : ::open(file.c_str(), (c.flags & MAP_SHARED) && (c.prot & PROT_WRITE) ? O_RDWR : O_RDONLY);
        auto* map = static_cast<volatile unsigned char*>(::mmap(nullptr, size, c.prot, c.flags, fd, 0));
        if (map == MAP_FAILED) {
            out << "mmap failed";
        } else {
            if (c.write) map[0] = 'Z';
            if (c.readOnlyLater) ::mprotect(const_cast<unsigned char*>(map), size, PROT_READ);
            unsigned sum = 0;
            for (int p = 0; p < kPages; ++p) sum += map[p * pageSize()];  // every page resident
            const long before = rssKB(const_cast<unsigned char*>(map));
            dropCleanFilePages();
            const long after = rssKB(const_cast<unsigned char*>(map));
            if (!anonymous && before < long(kPages * pageSize() / 1024))
                out << "only " << before << " kB resident before; ";
            if (c.dropped && after != 0) out << "still " << after << " kB resident; ";
            if (!c.dropped && after != before) out << "resident " << before << " -> " << after << " kB; ";
            for (int p = 0; p < kPages; ++p) {
                const unsigned char expected = p == 0 && c.write ? 'Z' : anonymous ? 0 : 'a' + p;
                if (map[p * pageSize()] != expected)
                    out << "page " << p << " reads " << int(map[p * pageSize()]) << ", not " << int(expected) << "; ";
            }
            (void)sum;
        }
        const std::string text = out.str();
        (void)!::write(fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        text += "the child crashed (status " + std::to_string(status) + ")";
    return text;
}

}  // namespace

// Read-only file mappings lose their pages from the page tables and read the same bytes again;
// memory that holds the process's own bytes keeps them.
TEST(DropCleanFilePages, DropsOnlyPagesTheFileGivesBack) {
    TempTree tree;
    std::string contents;
    for (int p = 0; p < kPages; ++p) contents.append(pageSize(), char('a' + p));
    tree.write("pages.bin", contents);
    const std::string file = tree.path("pages.bin");
    for (const auto& c : kCases) EXPECT_EQ(runCase(c, file), "") << c.name;
}
