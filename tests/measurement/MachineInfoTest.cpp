/*
 * Feeds MachineInfo::current recorded machine folders, a scratch tree and finally the running
 * system, then compares the fields it fills and the sentence line() builds from them. The chip is
 * remembered for the life of the process while memory is read afresh, so which root a test uses,
 * and in what order, matters. The recorded trees expect different chips within one process, so a
 * remembered chip has to belong to its root.
 */
#include <gtest/gtest.h>

#include "Corvane/MachineInfo.h"
#include "../platform/TempTree.h"
#include "tests/support/Bytes.h"

using namespace Corvane;

namespace {
using TestSupport::GiB;

// The folder's existence is not checked, which lets the "no-such-tree" case pass a path with
// nothing behind it.
std::string tree(const char* name) { return std::string(QUENDLE_FIXTURES) + "/machine/" + name; }
}  // namespace

TEST(MachineInfo, RecordedMachines) {
    struct Case {
        const char* tree;
        MachineInfo expected;
        const char* line;
    };
    // Memory is recorded in kB and multiplied as 64-bit, since 24680656 * 1024 does not fit in 32
    // bits. In units of 1024 * 1024 kB the three sizes are 23.54, 15.57 and 3.70, shown as 24, 16
    // and 3.7 GB.
    const Case cases[] = {
        {"epyc-vm",
         {"AMD EPYC", "", 24680656ull * 1024, "Debian GNU/Linux 12 (bookworm)"},
         "AMD EPYC, 24 GB of memory, Debian GNU/Linux 12 (bookworm)"},
        {"desktop",
         {"Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz", "OptiPlex 7060", 16329628ull * 1024, "Ubuntu 24.04.1 LTS"},
         "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz (OptiPlex 7060), 16 GB of memory, Ubuntu 24.04.1 LTS"},
        // No "model name": the Hardware line; the model from the device tree without its zero byte.
        {"board",
         {"BCM2835", "Raspberry Pi 4 Model B Rev 1.4", 3884028ull * 1024, "Raspbian GNU/Linux 11 (bullseye)"},
         "BCM2835 (Raspberry Pi 4 Model B Rev 1.4), 3.7 GB of memory, Raspbian GNU/Linux 11 (bullseye)"},
        // Bad bytes replaced, an empty DMI name passed over, escapes undone, an unreadable MemTotal.
        {"damaged",
         {"Board \uFFFD\uFFFD One", "Acme \uFFFD Box", 0, "Acme \"Road\" OS $1"},
         "Board \uFFFD\uFFFD One (Acme \uFFFD Box), 0 MB of memory, Acme \"Road\" OS $1"},
        // Nothing readable at all.
        {"no-such-tree", {"Mac", "", 0, "Linux"}, "Mac, 0 MB of memory, Linux"},
    };
    for (const auto& c : cases) {
        auto info = MachineInfo::current(tree(c.tree));
        EXPECT_EQ(info.chip, c.expected.chip) << c.tree;
        EXPECT_EQ(info.model, c.expected.model) << c.tree;
        EXPECT_EQ(info.memory, c.expected.memory) << c.tree;
        EXPECT_EQ(info.os, c.expected.os) << c.tree;
        EXPECT_EQ(info.line(), c.line) << c.tree;
    }
}

TEST(MachineInfo, LineAndEquality) {
    MachineInfo demo{"Apple M3", "Mac15,3", 16 * GiB, "macOS 26.2"};
    EXPECT_EQ(demo.line(), "Apple M3 (Mac15,3), 16 GB of memory, macOS 26.2");
    // An empty model drops its parentheses too, and a whole 8 GB carries no decimal.
    EXPECT_EQ((MachineInfo{"Mac", "", 8 * GiB, "macOS 15.0"}).line(), "Mac, 8 GB of memory, macOS 15.0");
    MachineInfo other = demo;
    other.memory = 8 * GiB;
    EXPECT_NE(demo, other);
    EXPECT_EQ(demo, (MachineInfo{"Apple M3", "Mac15,3", 16 * GiB, "macOS 26.2"}));
}

TEST(MachineInfo, TheProcessorIsReadOncePerProcessTheRestEveryTime) {
    TempTree tree;
    tree.write("proc/cpuinfo", "processor\t: 0\nmodel name\t: First CPU\n");
    tree.write("proc/meminfo", "MemTotal: 1024 kB\n");
    EXPECT_EQ(MachineInfo::current(tree.root()).chip, "First CPU");
    // Both files change under the same root, so the old chip beside the new memory can only come
    // from the remembered value.
    tree.write("proc/cpuinfo", "processor\t: 0\nmodel name\t: Second CPU\n");
    tree.write("proc/meminfo", "MemTotal: 2048 kB\n");
    auto again = MachineInfo::current(tree.root());
    EXPECT_EQ(again.chip, "First CPU");
    EXPECT_EQ(again.memory, 2048u * 1024);
}

TEST(MachineInfo, ReadsThisMachine) {
    // With no root given the real system is read, so only non-empty results can be expected.
    auto info = MachineInfo::current();
    EXPECT_FALSE(info.chip.empty());
    EXPECT_GT(info.memory, 0u);
    EXPECT_FALSE(info.os.empty());
}
