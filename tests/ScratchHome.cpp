// Every test of the Qt areas runs in a scratch home: the home folder and the XDG data, config,
// cache and state folders point into a new temporary folder from before main until the process
// ends, so nothing a test starts (a live monitor, the login item, the settings, the history)
// reaches the real home.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

class ScratchHome {
public:
    ScratchHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quendle-home-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        root_ = pattern;
        ::setenv("HOME", root_.c_str(), 1);
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            const std::string folder = root_ + "/" + name;
            std::filesystem::create_directory(folder);
            ::setenv(name, folder.c_str(), 1);
        }
    }
    ~ScratchHome() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

private:
    std::string root_;
};

const ScratchHome scratchHome;

}  // namespace
