#pragma once
// A machine made of files: a recorded /proc tree copied into a temporary folder, processes
// written into it, and clocks and tools the test controls.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../platform/TempTree.h"
#include "Corvane/Sampler.h"

struct FakeProcess {
    Corvane::PID pid;
    Corvane::PID ppid;
    std::string exe;
    std::uint64_t cpuTicks = 0;  // user time, in clock ticks
    std::uint64_t startTicks = 100;
    std::uint64_t rssKB = 1024;
    std::uint64_t shmemKB = 0;
    std::uint64_t swapKB = 0;
    std::uint64_t minorFaults = 0;
    // Pss_Anon of smaps_rollup (Pss_Shmem and SwapPss 0); nothing: no such file, as for another
    // user's process.
    std::optional<std::uint64_t> proportionalKB = std::nullopt;
    // The kernel's name of the process; empty: the file name of `exe`, cut to 15 bytes.
    std::string name = {};
};

class FakeMachine {
public:
    static constexpr std::uint32_t kPerson = 1000;

    explicit FakeMachine(const std::string& fixture = "proc-vm-psi-zram") {
        tree.copyFixture(fixture);
        tree.write("sys/devices/system/cpu/online", "0-1\n");  // two cores
    }

    // Without a user id the status file has no Uid line.
    void add(const FakeProcess& p, std::optional<std::uint32_t> uid = std::nullopt) const {
        const std::string dir = "proc/" + std::to_string(p.pid) + "/";
        const std::string name = p.name.empty() ? p.exe.substr(p.exe.rfind('/') + 1).substr(0, 15) : p.name;
        tree.write(dir + "stat", std::to_string(p.pid) + " (" + name + ") S " + std::to_string(p.ppid) +
                                     " 1 1 0 -1 4194304 " + std::to_string(p.minorFaults) + " 0 0 0 " +
                                     std::to_string(p.cpuTicks) + " 0 0 0 20 0 1 0 " + std::to_string(p.startTicks) +
                                     " " + std::to_string(36'000 * 1024 + p.rssKB * 1024) + " " +
                                     std::to_string((p.rssKB + p.shmemKB) / 4) + "\n");
        std::string owner = uid ? "Uid:\t" + std::to_string(*uid) + "\t" + std::to_string(*uid) + "\t0\t0\n" : "";
        tree.write(dir + "status", "Name:\t" + name + "\n" + owner + "RssAnon:\t" + std::to_string(p.rssKB) +
                                       " kB\nRssShmem:\t" + std::to_string(p.shmemKB) + " kB\nVmSwap:\t" +
                                       std::to_string(p.swapKB) + " kB\n");
        // As the kernel keeps it: resident = anonymous + shared pages, shared = file + shmem pages.
        tree.write(dir + "statm", "9000 " + std::to_string((p.rssKB + p.shmemKB) / 4) + " " +
                                      std::to_string(p.shmemKB / 4) + " 10 0 500 0\n");
        tree.link(dir + "exe", p.exe);
        if (p.proportionalKB)
            tree.write(dir + "smaps_rollup",
                       "00400000-7fff0000 ---p 00000000 00:00 0 [rollup]\nRss: " + std::to_string(p.rssKB + p.shmemKB) +
                           " kB\nPss_Anon: " + std::to_string(*p.proportionalKB) +
                           " kB\nPss_File: 0 kB\nPss_Shmem: 0 kB\nSwapPss: 0 kB\n");
        else
            tree.remove(dir + "smaps_rollup");
    }
    void remove(Corvane::PID pid) const { tree.remove("proc/" + std::to_string(pid)); }
    void setCPU(std::uint64_t user, std::uint64_t nice, std::uint64_t system, std::uint64_t idle,
                std::uint64_t iowait = 0) const {
        tree.write("proc/stat", "cpu  " + std::to_string(user) + " " + std::to_string(nice) + " " +
                                    std::to_string(system) + " " + std::to_string(idle) + " " + std::to_string(iowait) +
                                    " 0 0 0 0 0\nbtime 1797876408\n");
    }
    void setSwapIns(std::uint64_t count) const { tree.write("proc/vmstat", "pswpin " + std::to_string(count) + "\n"); }

    // Clocks advance only by the sampler's own sleep or by the test.
    Corvane::Sampler::System system() {
        Corvane::Sampler::System s;
        s.root = tree.root();
        s.home = "/home/someone";
        s.user = kPerson;  // not root: the recorded tree's root processes are the system's
        s.monotonicNanos = [this] { return mono; };
        s.wallClock = [this] { return wall; };
        s.sleep = [this](double seconds) {
            // The clocks move before the hook runs, so whatever duringSleep writes belongs to the
            // reading taken after the pause.
            ++sleeps;
            mono += static_cast<std::uint64_t>(seconds * 1e9);
            wall += seconds;
            if (duringSleep) duringSleep();
        };
        s.run = [this](const std::string& exe, const std::vector<std::string>& args,
                       double timeout) -> std::optional<Corvane::Shell::Output> {
            std::string call = exe;
            for (const auto& a : args) call += " " + a;
            {
                std::lock_guard lock(callsLock);
                // Logged as the command, its arguments and the timeout in whole seconds, so 2.5 is
                // recorded as @2. The lock allows tools to be run from several threads.
                calls.push_back(call + " @" + std::to_string(static_cast<int>(timeout)));
            }
            return exe == "/usr/bin/xcrun" ? simctlOutput : dockerOutput;
        };
        s.dockerCLI = [this] { return dockerCLI; };
        return s;
    }

    // Moves both clocks together without counting a sleep or firing the hook.
    void advance(double seconds) {
        mono += static_cast<std::uint64_t>(seconds * 1e9);
        wall += seconds;
    }

    TempTree tree;
    std::uint64_t mono = 5'000'000'000;
    Corvane::Timestamp wall = 800'000'000;
    int sleeps = 0;
    std::function<void()> duringSleep;
    std::mutex callsLock;
    std::vector<std::string> calls;
    std::optional<std::string> dockerCLI;
    std::optional<Corvane::Shell::Output> simctlOutput, dockerOutput;
};
