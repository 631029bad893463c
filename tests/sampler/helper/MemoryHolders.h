#pragma once
// Runs the memory helper (memory.cpp, its path in QUENDLE_MEMORY_HELPER) for the sampler's tests
// and benchmarks, and reads what the kernel says those processes hold.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

// Copies of the memory helper under names of their own, each started in a process group of its
// own; every process of those groups is killed and reaped at the end.
class MemoryHolders {
public:
    // A helper's name with this process's id in it: the sampler groups processes by program name
    // across the whole machine, and another run of these tests may hold helpers at the same time.
    static std::string ownName(const std::string& name) { return name + "-" + std::to_string(::getpid()); }

    MemoryHolders() {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);  // forked children come back here
        std::string pattern = (std::filesystem::temp_directory_path() / "quendle-holders-XXXXXX").string();
        if (::mkdtemp(pattern.data())) folder_ = pattern;
    }
    ~MemoryHolders() {
        for (pid_t leader : leaders_) ::kill(-leader, SIGKILL);
        for (pid_t leader : leaders_)
            while (::waitpid(-leader, nullptr, 0) > 0 || errno == EINTR) {
            }
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    MemoryHolders(const MemoryHolders&) = delete;
    MemoryHolders& operator=(const MemoryHolders&) = delete;

    // Starts the helper as ownName(`name`) with `args` and waits until it says its memory is
    // touched; the process id, or -1 when it did not start or said nothing.
    pid_t start(const std::string& name, const std::vector<std::string>& args) {
        if (folder_.empty()) return -1;
        const std::string program = folder_ + "/" + ownName(name);
        std::error_code error;
        if (!std::filesystem::exists(program)) std::filesystem::copy_file(QUENDLE_MEMORY_HELPER, program, error);
        if (error) return -1;
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        const int failed = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(out[1]);
        if (failed != 0) {
            ::close(out[0]);
            return -1;
        }
        leaders_.push_back(pid);
        char ready = 0;
        const bool said = ::read(out[0], &ready, 1) == 1;
        ::close(out[0]);
        return said ? pid : -1;
    }

    // Sends `signal` to every process of the group `leader` started.
    static void signalAll(pid_t leader, int signal) { ::kill(-leader, signal); }

private:
    std::string folder_;
    std::vector<pid_t> leaders_;
};

// Pss_Anon + Pss_Shmem + SwapPss of a process, in bytes, as the kernel gives them.
inline std::uint64_t proportionalSize(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::uint64_t kB = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string key;
        std::uint64_t value = 0;
        fields >> key >> value;
        if (key == "Pss_Anon:" || key == "Pss_Shmem:" || key == "SwapPss:") kB += value;
    }
    return kB * 1024;
}
