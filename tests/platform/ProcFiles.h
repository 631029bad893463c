#pragma once
// Test helpers for reading this machine's procfs without tripping over processes that exit.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace TestProc {

// A file's text; empty when it cannot be read, also when its process goes away in the middle.
inline std::string text(const std::filesystem::path& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "re")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        if (std::ferror(f)) out.clear();
        std::fclose(f);
    }
    return out;
}

struct ProcessStat {
    int pid = 0;
    std::filesystem::path dir;
    std::string fields;  // what /proc/PID/stat says after the command name's ")"
};

// Every process whose stat file could be read.
inline std::vector<ProcessStat> processes() {
    std::vector<ProcessStat> found;
    for (auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = text(entry.path() / "stat");
        auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        found.push_back({std::stoi(name), entry.path(), stat.substr(close + 1)});
    }
    return found;
}

}  // namespace TestProc
