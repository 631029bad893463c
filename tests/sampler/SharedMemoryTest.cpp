// The memory of processes that share pages, on this machine with real processes: a group holds
// what its processes hold together, each page once, as the kernel's proportional figures count it.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <vector>

#include "Corvane/Format.h"
#include "Corvane/Rules.h"
#include "Corvane/Sampler.h"
#include "Groups.h"
#include "MemoryHolders.h"

using namespace Corvane;

namespace {

constexpr Bytes MiB = 1ull << 20;

// The group's memory, and the "frees" figure of its finding, against the sum of its processes'
// proportional sizes. Total memory is made small enough for the group to make a finding.
void expectHeldOnce(const Snapshot& snapshot, const AppGroup& group) {
    Bytes proportional = 0;
    for (PID pid : group.pids) proportional += proportionalSize(pid);
    const double tolerance = 0.15 * static_cast<double>(proportional);
    ::testing::Test::RecordProperty(group.key + " MiB", std::to_string(group.memory / MiB) + " of " +
                                                            std::to_string(proportional / MiB) + " proportional");
    EXPECT_NEAR(static_cast<double>(group.memory), static_cast<double>(proportional), tolerance)
        << group.key << " holds " << group.memory / MiB << " MiB; its processes' proportional sizes add up to "
        << proportional / MiB << " MiB";

    Snapshot small = snapshot;
    small.memory.total = group.memory * 2;
    const auto assessment = Rules::assess(small);
    const Finding* finding = nullptr;
    for (const auto& f : assessment.findings)
        if (f.id == "app:" + group.key) finding = &f;
    ASSERT_NE(finding, nullptr) << "no finding for " << group.key;
    EXPECT_EQ(finding->impactLabel, "frees");
    EXPECT_EQ(finding->impact, Format::memory(group.memory));
    EXPECT_NEAR(finding->priority, static_cast<double>(proportional), tolerance);
}

// No group holds more than the memory in use. What all of them add up to is recorded beside it but
// not held against it: on a busy machine other programs' groups whose sharing is not read yet in
// this pass count their plain footprints, which this test neither owns nor controls.
void expectWithinMemoryInUse(const Snapshot& s) {
    Bytes sum = 0;
    for (const auto& g : s.groups) {
        sum += g.memory;
        EXPECT_LE(g.memory, s.memory.used())
            << g.key << " holds " << g.memory / MiB << " MiB, in use " << s.memory.used() / MiB << " MiB";
    }
    ::testing::Test::RecordProperty(
        "groups MiB", std::to_string(sum / MiB) + " of " + std::to_string(s.memory.used() / MiB) + " in use");
}

}  // namespace

TEST(SharedMemory, ForkedWorkersShareTheirParentsPages) {
    // A parent that touched 400 MB and forked 20 workers that only sleep: about 400 MB in all,
    // where the footprints add up to 21 times that.
    MemoryHolders holders;
    const pid_t parent = holders.start("poolworker", {"pool", "400", "20"});
    ASSERT_GT(parent, 0);
    Sampler sampler;
    const Snapshot s = sampler.sample({}, ::getpid());
    const AppGroup* group = groupOf(s, parent);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->key, "exe:" + MemoryHolders::ownName("poolworker"));
    EXPECT_EQ(group->processCount, 21);
    expectHeldOnce(s, *group);
    expectWithinMemoryInUse(s);

    // The next passes keep it, reading nothing again for processes that did not change.
    const Snapshot again = sampler.sample({}, ::getpid());
    group = groupOf(again, parent);
    ASSERT_NE(group, nullptr);
    expectHeldOnce(again, *group);
}

TEST(SharedMemory, ProcessesMappingOneSharedFileHoldItOnce) {
    // Eight processes of one program that map and touch one 1 GB shared-memory file.
    const std::string file = "/dev/shm/quendle-shared-" + std::to_string(::getpid());
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 1024 * MiB), 0);
    ::close(fd);
    struct Unlink {
        std::string path;
        ~Unlink() { ::unlink(path.c_str()); }
    } unlink{file};
    MemoryHolders holders;
    std::vector<pid_t> backends;
    for (int i = 0; i < 8; ++i) {
        backends.push_back(holders.start("backend", {"shared", file, "1024"}));
        ASSERT_GT(backends.back(), 0);
    }
    Sampler sampler;
    const Snapshot s = sampler.sample({}, ::getpid());
    const AppGroup* group = groupOf(s, backends.front());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->processCount, 8);
    for (pid_t pid : backends) EXPECT_EQ(groupOf(s, pid), group);
    expectHeldOnce(s, *group);
    expectWithinMemoryInUse(s);
}

TEST(SharedMemory, ASingleProcessKeepsItsOwnFigure) {
    MemoryHolders holders;
    const pid_t pid = holders.start("loner", {"own", "300"});
    ASSERT_GT(pid, 0);
    Sampler sampler;
    const Snapshot s = sampler.sample({}, ::getpid());
    const AppGroup* group = groupOf(s, pid);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->processCount, 1);
    EXPECT_NEAR(static_cast<double>(group->memory), 300.0 * MiB, 0.15 * 300 * MiB);
    expectHeldOnce(s, *group);
}

TEST(SharedMemory, PagesTheWorkersCopyOnWriteCountWithinThreePasses) {
    // A parent that touched 100 MB and forked 10 workers; once a long-lived sampler holds their
    // 100 MB, the workers write over all of it. Each of the 11 then holds 100 MB of its own, while
    // every footprint stays what it was.
    MemoryHolders holders;
    const pid_t parent = holders.start("cowpool", {"pool", "100", "10"});
    ASSERT_GT(parent, 0);
    Sampler sampler;
    Snapshot s = sampler.sample({}, ::getpid());
    for (int pass = 0; pass < 3; ++pass) s = sampler.sample({}, ::getpid());
    const AppGroup* group = groupOf(s, parent);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->processCount, 11);
    expectHeldOnce(s, *group);

    const std::vector<PID> pids = group->pids;
    auto kernels = [&] {
        Bytes sum = 0;
        for (PID pid : pids) sum += proportionalSize(pid);
        return sum;
    };
    MemoryHolders::signalAll(parent, SIGUSR1);
    for (int wait = 0; wait < 200 && kernels() < 1000 * MiB; ++wait) ::usleep(50'000);
    ASSERT_GE(kernels(), 1000 * MiB) << "the workers did not write";
    for (int pass = 0; pass < 3; ++pass) s = sampler.sample({}, ::getpid());
    group = groupOf(s, parent);
    ASSERT_NE(group, nullptr);
    const double kernel = static_cast<double>(kernels());
    EXPECT_NEAR(static_cast<double>(group->memory), kernel, 0.10 * kernel)
        << group->memory / MiB << " MiB where the kernel's figures add up to " << kernel / MiB << " MiB";
}

TEST(SharedMemory, ANewSamplerBesideManyGroupsFindsWhatAnUnevenOneHolds) {
    // 60 programs of 10 forked processes over 6 MB each, and an uneven group smaller than any of
    // them: a parent and 3 children that share 2 MB, and 6 children with 3 MB of their own beside
    // it. A new sampler, as a one-shot command (`quendle top`) takes one, reads the uneven group
    // within 10 % of the kernel's figures in its first measurement.
    MemoryHolders holders;
    for (int g = 0; g < 60; ++g) ASSERT_GT(holders.start("many" + std::to_string(g), {"pool", "6", "9"}), 0);
    const pid_t uneven = holders.start("uneven", {"pool", "2", "9", "6", "3"});
    ASSERT_GT(uneven, 0);
    Sampler sampler;
    const Snapshot s = sampler.sample({}, ::getpid());
    const AppGroup* group = groupOf(s, uneven);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->processCount, 10);
    Bytes kernel = 0;
    for (PID pid : group->pids) kernel += proportionalSize(pid);
    EXPECT_NEAR(static_cast<double>(group->memory), static_cast<double>(kernel), 0.10 * static_cast<double>(kernel))
        << group->memory / MiB << " MiB where the kernel's figures add up to " << kernel / MiB << " MiB";
}
