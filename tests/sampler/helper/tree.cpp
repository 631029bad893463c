// A process tree for the sampler's tests. Run as `NAME SPEC`, it starts one child per entry of
// SPEC from its own folder, waits until each has reported ready, reports ready itself (one byte
// on standard output) and then sleeps until it is killed or its parent ends.
//   SPEC  = entry{,entry}      entry = name or name(SPEC)
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

// The top-level entries of a SPEC as (name, inner SPEC).
std::vector<std::pair<std::string, std::string>> entries(const std::string& spec) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t i = 0;
    while (i < spec.size()) {
        std::size_t nameEnd = spec.find_first_of("(,", i);
        if (nameEnd == std::string::npos) nameEnd = spec.size();
        std::string name = spec.substr(i, nameEnd - i), inner;
        i = nameEnd;
        if (i < spec.size() && spec[i] == '(') {
            int depth = 1;
            std::size_t start = ++i;
            while (i < spec.size() && depth > 0) {
                if (spec[i] == '(') ++depth;
                if (spec[i] == ')') --depth;
                ++i;
            }
            inner = spec.substr(start, i - start - 1);
        }
        if (i < spec.size() && spec[i] == ',') ++i;
        if (!name.empty()) out.emplace_back(name, inner);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::string self = argv[0];
    std::string dir = self.substr(0, self.rfind('/'));
    std::vector<int> readers;
    for (const auto& [name, inner] : entries(argc > 1 ? argv[1] : "")) {
        int fds[2];
        if (::pipe(fds) != 0) return 1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::string path = dir + "/" + name;
        char* childArgv[] = {path.data(), const_cast<char*>(inner.c_str()), nullptr};
        pid_t pid;
        if (::posix_spawn(&pid, path.c_str(), &actions, nullptr, childArgv, environ) != 0) return 1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        readers.push_back(fds[0]);
    }
    for (int fd : readers) {
        char c;
        if (::read(fd, &c, 1) != 1) return 1;
        ::close(fd);
    }
    if (::write(1, "r", 1) != 1) return 1;
    for (;;) ::pause();
}
