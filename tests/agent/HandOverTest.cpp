// The fix URL reaches the running app over its user-only local socket, never through a
// process's arguments.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "Corvane/platform/Platform.h"
#include "Quendle/core/agent/AgentRequests.h"

namespace Platform = Corvane::Platform;

namespace {

std::string scratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quendle-sock-XXXXXX").string();
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    return pattern;
}

// A listener that answers like the app: reads one line, then closes the connection.
class Listener {
public:
    explicit Listener(std::string path) : path_(std::move(path)) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        ::unlink(path_.c_str());
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
        thread_ = std::thread([this] {
            int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            char c;
            while (::read(client, &c, 1) == 1 && c != '\n') received_.push_back(c);
            ::close(client);
        });
    }
    ~Listener() {
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    const std::string& received() {
        if (thread_.joinable()) thread_.join();
        return received_;
    }

private:
    std::string path_;
    int fd_ = -1;
    std::thread thread_;
    std::string received_;
};

const std::string kURL = "quendle://fix?id=app%3A%2FApplications%2FSlack.app&by=Claude&req=X&token=secret";

}  // namespace

TEST(LocalSocket, TheLineArrivesWholeAndNobodyListeningIsAFailure) {
    const std::string folder = scratchFolder();
    const std::string path = folder + "/app";
    EXPECT_FALSE(Platform::sendToLocalSocket(path, kURL, 1));  // no socket file at all
    {
        Listener app(path);
        EXPECT_TRUE(Platform::sendToLocalSocket(path, kURL, 5));
        EXPECT_EQ(app.received(), kURL);
    }
    // A stale socket file with nobody behind it.
    EXPECT_FALSE(Platform::sendToLocalSocket(path, kURL, 1));
    std::filesystem::remove_all(folder);
}

TEST(LocalSocket, ALockIsHeldOnceAndThePathLiesInAPrivateRuntimeFolder) {
    const std::string folder = scratchFolder();
    EXPECT_TRUE(Platform::holdExclusiveLock(folder + "/lock"));
    EXPECT_FALSE(Platform::holdExclusiveLock(folder + "/lock"));  // a second open file of the same process
    EXPECT_TRUE(Platform::holdExclusiveLock(folder + "/other"));

    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    std::string before = saved ? saved : "";
    ::chmod(folder.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    auto inside = Platform::appSocketPath();
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->rfind(folder + "/quendle-", 0), 0u) << *inside;
    // A runtime folder others may enter is not used: the fallback is the system's runtime folder
    // of this user when there is one (its own, closed to others), else this user's own folder in
    // /tmp. (TwoUsers shows the first with a made-up user.)
    ::chmod(folder.c_str(), 0755);
    auto fallback = Platform::appSocketPath();
    ASSERT_TRUE(fallback);
    struct stat st {};
    const std::string system = "/run/user/" + std::to_string(::getuid());
    if (::lstat(system.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 077) == 0) {
        EXPECT_EQ(fallback->rfind(system + "/", 0), 0u) << *fallback;
    } else {
        EXPECT_EQ(fallback->rfind("/tmp/quendle-" + std::to_string(::getuid()) + "/", 0), 0u) << *fallback;
        ASSERT_EQ(::lstat(("/tmp/quendle-" + std::to_string(::getuid())).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(folder);
}

TEST(HandOver, ToTheRunningAppOrToTheAppItStarts) {
    const std::string folder = scratchFolder();
    const std::string path = folder + "/app";

    // An app listens: the URL goes straight to it and nothing is started.
    {
        Listener app(path);
        int starts = 0;
        EXPECT_TRUE(Quendle::AgentRequests::handOver(
            kURL, path, [&] { ++starts; }, [](double) {}));
        EXPECT_EQ(starts, 0);
        EXPECT_EQ(app.received(), kURL);
    }
    // None listens: the app is started once and gets the URL as soon as it listens.
    {
        std::unique_ptr<Listener> started;
        int starts = 0, pauses = 0;
        bool ok = Quendle::AgentRequests::handOver(
            kURL, path, [&] { ++starts; },
            [&](double seconds) {
                EXPECT_DOUBLE_EQ(seconds, 0.1);
                if (++pauses == 3) started = std::make_unique<Listener>(path);
            });
        EXPECT_TRUE(ok);
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(pauses, 3);
        ASSERT_TRUE(started);
        EXPECT_EQ(started->received(), kURL);
    }
    // The started app never listens: 10 seconds of tries, then the URL is given up.
    {
        int starts = 0, pauses = 0;
        EXPECT_FALSE(Quendle::AgentRequests::handOver(
            kURL, path, [&] { ++starts; }, [&](double) { ++pauses; }));
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(pauses, 100);
    }
    std::filesystem::remove_all(folder);
}
