// The sampler on the machine the tests run on, against the kernel's own files and the system's
// tools. Tolerances allow for a busy machine; nothing assumed about pressure, hwmon or zones.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "../platform/ProcFiles.h"
#include "../platform/TempTree.h"
#include "Corvane/Sampler.h"
#include "Corvane/platform/Platform.h"
#include "Groups.h"

extern char** environ;

using namespace Corvane;

namespace {

std::string slurp(const std::string& path) { return TestProc::text(path); }

std::uint64_t meminfoKB(const std::string& meminfo, const std::string& key) {
    std::istringstream in(meminfo);
    std::string name;
    std::uint64_t value;
    std::string unit;
    while (in >> name >> value) {
        std::getline(in, unit);
        if (name == key + ":") return value;
    }
    return 0;
}
std::uint64_t meminfoKB(const std::string& key) { return meminfoKB(slurp("/proc/meminfo"), key); }

// The lines of a command's output.
std::vector<std::string> lines(const std::string& command) {
    std::vector<std::string> out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) out.emplace_back(buffer);
    ::pclose(pipe);
    return out;
}

std::vector<std::string> fields(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string f; in >> f;) out.push_back(f);
    return out;
}

struct Ticks {
    double busy = 0, total = 0;
};
Ticks cpuTicks() {
    const std::string stat = slurp("/proc/stat");
    auto f = fields(stat.substr(0, stat.find('\n')));
    Ticks t;
    for (std::size_t i = 1; i < f.size() && i <= 8; ++i) {
        double v = std::stod(f[i]);
        t.total += v;
        if (i != 4 && i != 5) t.busy += v;  // all but idle and iowait
    }
    return t;
}

// Processes the sampler should see: readable stat and status, not a kernel thread.
std::set<PID> readableProcesses() {
    std::set<PID> pids;
    for (const auto& p : TestProc::processes()) {
        auto f = fields(p.fields);
        if (f.size() < 7 || (std::stoull(f[6]) & 0x00200000)) continue;
        std::ifstream status(p.dir / "status");
        if (!status) continue;
        pids.insert(p.pid);
    }
    return pids;
}

}  // namespace

TEST(ThisMachine, SnapshotAgreesWithTheKernelAndTools) {
    // The kernel's own tick counts at the two ends of the interval the sampler's CPU fractions
    // cover. It starts where the priming pass reads the counters, right before it notes the wall
    // clock for the swap-ins: the pass that reads ahead within the second comes after that, before
    // the wait, and on a busy machine it takes a good part of the second. It ends with the wait.
    Ticks before, after;
    bool waited = false;
    Sampler::System system;
    system.wallClock = [&] {
        if (!waited) before = cpuTicks();
        return Corvane::now();
    };
    system.sleep = [&](double seconds) {
        waited = true;
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        after = cpuTicks();
    };
    Sampler sampler(system);
    const auto meminfoBefore = slurp("/proc/meminfo");
    const auto loadBefore = fields(slurp("/proc/loadavg"));
    auto s = sampler.sample({}, ::getpid());
    const auto meminfoAfter = slurp("/proc/meminfo");
    const auto loadAfter = fields(slurp("/proc/loadavg"));

    // Memory: the total exactly; the moving parts between what the kernel said just before and
    // just after, give or take 2% of memory or 64 MiB.
    const double total = static_cast<double>(meminfoKB("MemTotal")) * 1024;
    const double slack = std::max(0.02 * total, 64.0 * (1 << 20));
    EXPECT_EQ(static_cast<double>(s.memory.total), total);
    auto expectAmong = [&](double value, double a, double b, double tolerance, const char* what) {
        EXPECT_GE(value, std::min(a, b) - tolerance) << what;
        EXPECT_LE(value, std::max(a, b) + tolerance) << what;
    };
    auto kernelBytes = [&](const char* key) {
        return std::pair{meminfoKB(meminfoBefore, key) * 1024.0, meminfoKB(meminfoAfter, key) * 1024.0};
    };
    for (auto [value, key] : {std::pair{s.memory.free, "MemFree"}, std::pair{s.memory.active, "Active"},
                              std::pair{s.memory.anonymous, "AnonPages"}}) {
        auto [a, b] = kernelBytes(key);
        expectAmong(static_cast<double>(value), a, b, slack, key);
    }
    EXPECT_LE(s.memory.used(), s.memory.total);

    // free(1): the same total memory and swap.
    int rows = 0;
    for (const auto& line : lines("free -b 2>/dev/null")) {
        auto f = fields(line);
        if (f.size() >= 3 && f[0] == "Mem:") {
            EXPECT_EQ(static_cast<double>(s.memory.total), std::stod(f[1]));
            ++rows;
        }
        if (f.size() >= 3 && f[0] == "Swap:") {
            EXPECT_EQ(static_cast<double>(s.swap.total), std::stod(f[1]));
            EXPECT_NEAR(static_cast<double>(s.swap.used), std::stod(f[2]), slack);
            ++rows;
        }
    }
    EXPECT_EQ(rows, 2) << "free(1) from procps";

    // CPU: fractions that add up, near the kernel's own count over the same second.
    EXPECT_GE(s.cpu.busy, 0.0);
    EXPECT_LE(s.cpu.busy, 1.0);
    EXPECT_NEAR(s.cpu.busy, s.cpu.user + s.cpu.system, 1e-9);
    if (after.total > before.total) {
        EXPECT_NEAR(s.cpu.busy, (after.busy - before.busy) / (after.total - before.total), 0.1);
    }

    // Load (it moves every five seconds), cores, uptime.
    ASSERT_GE(loadBefore.size(), 3u);
    ASSERT_GE(loadAfter.size(), 3u);
    for (auto [value, column] : {std::pair{s.load.one, 0}, std::pair{s.load.fifteen, 2}}) {
        double a = std::stod(loadBefore[column]), b = std::stod(loadAfter[column]);
        expectAmong(value, a, b, 0.05 + 0.05 * std::max(a, b),
                    column == 0 ? "load over one minute" : "load over fifteen minutes");
    }
    EXPECT_EQ(s.cores, ::sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_NEAR(s.uptime, std::stod(fields(slurp("/proc/uptime"))[0]), 2.5);

    // df(1) for "/": the same size, about the same space available.
    auto df = lines("df -B1 --output=size,avail / 2>/dev/null");
    ASSERT_EQ(df.size(), 2u);
    auto sizes = fields(df[1]);
    EXPECT_EQ(static_cast<double>(s.diskTotal), std::stod(sizes[0]));
    EXPECT_NEAR(static_cast<double>(s.diskFree), std::stod(sizes[1]),
                std::max(0.01 * std::stod(sizes[0]), 256.0 * (1 << 20)));

    EXPECT_NEAR(s.date, Corvane::now(), 5);
    EXPECT_GE(s.swapInRate, 0.0);
}

TEST(ThisMachine, EveryReadableProcessInExactlyOneGroup) {
    Sampler sampler;
    sampler.sample({}, ::getpid());  // primed: the next call has no wait
    const auto before = readableProcesses();
    auto s = sampler.sample({}, ::getpid());
    const auto after = readableProcesses();

    std::multiset<PID> seen;
    for (const auto& g : s.groups) {
        EXPECT_EQ(g.processCount, static_cast<Int>(g.pids.size())) << g.key;
        EXPECT_GE(g.cpu, 0.0) << g.key;
        seen.insert(g.pids.begin(), g.pids.end());
    }
    for (PID pid : seen) EXPECT_EQ(seen.count(pid), 1u) << pid << " in two groups";
    EXPECT_EQ(seen.count(::getpid()), 0u);
    for (PID pid : before)
        if (after.count(pid) && pid != ::getpid()) {
            EXPECT_EQ(seen.count(pid), 1u) << pid << " missing";
        }
}

TEST(ThisMachine, AgentGroupFromARealProcessTree) {
    // Copies of the tree helper under an agent's name and a helper's name.
    TempTree tree;
    for (const char* name : {"codex", "mcp-server"}) {
        std::filesystem::copy_file(QUENDLE_TREE_HELPER, tree.path(name));
        std::filesystem::permissions(tree.path(name), std::filesystem::perms::owner_all);
    }
    auto start = [&](const std::string& spec) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::string path = tree.path("codex");
        char* argv[] = {path.data(), const_cast<char*>(spec.c_str()), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        char ready = 0;
        EXPECT_EQ(::read(fds[0], &ready, 1), 1) << "the tree did not start";
        ::close(fds[0]);
        return pid;
    };
    // One session with a child agent and four helpers, two of them below other helpers; and a
    // second, unrelated session.
    pid_t first = start("mcp-server,codex(mcp-server(mcp-server)),mcp-server");
    pid_t second = start("");
    // The trees' processes, found by their parents: a real codex or mcp-server elsewhere on this
    // machine (another run of this test among them) is none of them.
    std::set<PID> ours{first, second};
    for (std::size_t known = 0; known != ours.size();) {
        known = ours.size();
        for (const auto& p : TestProc::processes()) {
            const auto f = fields(p.fields);
            if (f.size() > 2 && ours.count(std::stoi(f[1]))) ours.insert(p.pid);
        }
    }
    Sampler sampler;
    auto s = sampler.sample({}, ::getpid());
    for (pid_t pid : {first, second}) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    EXPECT_EQ(ours.size(), 7u);
    const AppGroup* agent = groupOf(s, first);
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->key, "agent:codex");
    EXPECT_EQ(agent->name, "Codex");
    EXPECT_EQ(agent->kind, GroupKind::agent);
    for (PID pid : ours) EXPECT_EQ(groupOf(s, pid), agent) << pid << ": helpers belong to the agent";
    // Its counts are ours when the group holds nothing else; another codex's processes would
    // come on top of them.
    if (std::all_of(agent->pids.begin(), agent->pids.end(), [&](PID pid) { return ours.count(pid) > 0; })) {
        EXPECT_EQ(agent->processCount, 7);
        EXPECT_EQ(agent->sessions, 2);
        EXPECT_EQ(agent->helpers, 4);
    }
}

namespace {

// A child parked until killed, started by `exec` in the child; waits until it runs its program.
pid_t startParked(const std::function<void()>& exec) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        exec();
        ::_exit(127);
    }
    ::close(fds[1]);
    char c;
    (void)::read(fds[0], &c, 1);  // end of file: the exec closed the pipe
    ::close(fds[0]);
    return pid;
}

}  // namespace

TEST(ThisMachine, ProgramsWithoutAPathAreNamedAsTheyCallThemselves) {
    const std::string sleep = std::filesystem::exists("/usr/bin/sleep") ? "/usr/bin/sleep" : "/bin/sleep";
    std::ifstream in(sleep, std::ios::binary);
    const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(program.empty());

    // Run from a sealed memory file.
    const int memory = ::memfd_create("sealed-e5c75b46de7f", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    ASSERT_GE(memory, 0);
    ASSERT_EQ(::write(memory, program.data(), program.size()), static_cast<ssize_t>(program.size()));
    ASSERT_EQ(::fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL), 0);
    const pid_t fromMemory = startParked([&] {
        char* argv[] = {const_cast<char*>("quendle-memory-sleeper"), const_cast<char*>("60"), nullptr};
        ::fexecve(memory, argv, environ);
    });
    ::close(memory);

    // A scratch copy, started, then deleted.
    TempTree tree;
    const std::string scratch = tree.path("scratch-1a2b3c");
    std::filesystem::copy_file(sleep, scratch);
    std::filesystem::permissions(scratch, std::filesystem::perms::owner_all);
    const pid_t fromScratch = startParked([&] {
        char* argv[] = {const_cast<char*>("quendle-scratch-sleeper"), const_cast<char*>("60"), nullptr};
        ::execve(scratch.c_str(), argv, environ);
    });
    std::filesystem::remove(scratch);

    Sampler sampler;
    const auto s = sampler.sample({}, ::getpid());
    for (pid_t pid : {fromMemory, fromScratch}) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    const AppGroup* memoryGroup = groupOf(s, fromMemory);
    const AppGroup* scratchGroup = groupOf(s, fromScratch);
    ASSERT_TRUE(memoryGroup && scratchGroup);
    EXPECT_EQ(memoryGroup->key, "exe:quendle-memory-sleeper");
    EXPECT_EQ(memoryGroup->name, "quendle-memory-sleeper");
    EXPECT_EQ(scratchGroup->key, "exe:quendle-scratch-sleeper");
    EXPECT_EQ(scratchGroup->name, "quendle-scratch-sleeper");
}

TEST(ThisMachine, IncrementalReadsAgreeWithAFullRead) {
    // Children whose memory grows between passes, in ordinary and in shared pages: what is read
    // through the kept files, round after round, is what a fresh read gives, and both samplers
    // group them alike. (Their group's memory is not compared: other tests of this binary may
    // run processes of the same program meanwhile.)
    constexpr int kChildren = 6;
    std::vector<pid_t> children;
    std::vector<int> commands;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    for (int i = 0; i < kChildren; ++i) {
        int command[2];
        ASSERT_EQ(::pipe(command), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(command[1]);
            std::vector<char*> blocks;
            char what;
            while (::read(command[0], &what, 1) == 1) {
                const std::size_t size = 1 << 20;
                char* block = static_cast<char*>(
                    what == 's' ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0)
                                : ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
                std::memset(block, 1, size);
                blocks.push_back(block);
                (void)::write(ready[1], "k", 1);
            }
            ::_exit(0);
        }
        ::close(command[0]);
        children.push_back(pid);
        commands.push_back(command[1]);
    }
    Sampler::System fullRead;
    fullRead.incremental = false;
    Sampler incremental, full(fullRead);
    Platform::ProcessReader reader;
    auto groupsOfChildren = [&](const Snapshot& s) {
        std::map<PID, std::string> keys;
        for (const auto& g : s.groups)
            for (PID pid : g.pids)
                if (std::find(children.begin(), children.end(), pid) != children.end()) keys[pid] = g.key;
        return keys;
    };
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < kChildren; ++i) {
            if ((round + i) % 3 == 2) continue;  // some stay as they were
            ASSERT_EQ(::write(commands[i], (round + i) % 2 ? "s" : "p", 1), 1);
            char k;
            ASSERT_EQ(::read(ready[0], &k, 1), 1);
        }
        const Snapshot a = incremental.sample({}, ::getpid());
        const Snapshot b = full.sample({}, ::getpid());
        EXPECT_EQ(groupsOfChildren(a), groupsOfChildren(b));
        // Each child's memory through the kept files, round after round, and through a fresh read.
        for (pid_t pid : children) {
            auto kept = reader.usage(pid);
            auto fresh = Platform::processUsage(pid);
            ASSERT_TRUE(kept && fresh);
            EXPECT_EQ(kept->footprint, fresh->footprint) << "round " << round;
        }
        reader.endPass();
    }
    // Their stat files stay open between passes; those of processes that ended are closed.
    EXPECT_EQ(reader.keptDescriptors(), 1u * kChildren);
    for (int fd : commands) ::close(fd);
    for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
    for (pid_t pid : children) EXPECT_FALSE(reader.usage(pid));
    reader.endPass();
    EXPECT_EQ(reader.keptDescriptors(), 0u);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(ThisMachine, EightThousandProcessesLeaveTheApplicationDescriptors) {
    // Under a soft and hard limit of 2,048 open files, with 8,000 more processes: the sampler
    // still counts every process and leaves the application free descriptors to open.
    constexpr int kExtra = 8000;
    const pid_t runner = ::fork();
    if (runner == 0) {
        rlimit limit{2048, 2048};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(3);
        std::vector<pid_t> extra;
        for (int i = 0; i < kExtra; ++i) {
            pid_t pid = ::fork();
            if (pid < 0) break;
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                for (;;) ::pause();
            }
            extra.push_back(pid);
        }
        int status = 0;
        if (extra.size() < kExtra) {
            status = 2;  // the machine does not allow that many
        } else {
            Sampler sampler;
            sampler.sample({}, ::getpid());
            const auto s = sampler.sample({}, ::getpid());
            Int counted = 0;
            for (const auto& g : s.groups) counted += g.processCount;
            std::vector<int> opened;
            for (int i = 0; i < 300; ++i) {
                int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                if (fd < 0) break;
                opened.push_back(fd);
            }
            if (counted < kExtra)
                status = 4;
            else if (opened.size() < 300)
                status = 5;
            for (int fd : opened) ::close(fd);
        }
        for (pid_t pid : extra) ::kill(pid, SIGKILL);
        for (pid_t pid : extra) ::waitpid(pid, nullptr, 0);
        ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(runner, &status, 0), runner);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "this machine does not allow 8,000 more processes";
    EXPECT_NE(WEXITSTATUS(status), 4) << "processes were left out";
    EXPECT_NE(WEXITSTATUS(status), 5) << "the application ran short of descriptors";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
