#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "Corvane/platform/Platform.h"
#include "Quendle/app/SingleInstance.h"

namespace SingleInstance = Quendle::SingleInstance;
namespace fs = std::filesystem;

namespace {

class ScratchRuntime {
public:
    ScratchRuntime() {
        std::string pattern = (fs::temp_directory_path() / "quendle-run-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
        ::setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    }
    ~ScratchRuntime() {
        if (saved_) ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const std::string& root() const { return root_; }

private:
    std::string root_;
    std::optional<std::string> saved_;
};

// Runs the event loop until `done` or a generous bound (a hang fails the test instead of blocking it).
template <typename F>
void processUntil(F done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace

TEST(SingleInstance, WhichStartsListenHandOverOrRunAlone) {
    ScratchRuntime runtime;
    EXPECT_EQ(SingleInstance::startURL({"quendle", "quendle://fix?id=1"}), "quendle://fix?id=1");
    EXPECT_EQ(SingleInstance::startURL({"quendle", "--demo", "quendle://fix?id=1"}), std::nullopt);
    EXPECT_EQ(SingleInstance::startURL({"quendle", "https://fix"}), std::nullopt);

    // Developer modes run beside any app and never take the socket.
    auto developer = SingleInstance::claim({"quendle", "--demo", "--snapshot", "/tmp/x"});
    EXPECT_TRUE(developer.becomeApp);
    EXPECT_EQ(developer.socketPath, std::nullopt);

    // The first app takes the lock and the socket.
    auto first = SingleInstance::claim({"quendle"});
    EXPECT_TRUE(first.becomeApp);
    ASSERT_TRUE(first.socketPath);
    EXPECT_EQ(first.socketPath, Corvane::Platform::appSocketPath());

    // A second plain start runs as an app of its own, without the socket.
    auto second = SingleInstance::claim({"quendle", "--demo"});
    EXPECT_TRUE(second.becomeApp);
    EXPECT_EQ(second.socketPath, std::nullopt);

    // A URL start while the first is not answering gives up after its tries and reports it.
    auto unanswered = SingleInstance::claim({"quendle", "quendle://fix?id=1"}, /*retries=*/1);
    EXPECT_FALSE(unanswered.becomeApp);
    EXPECT_EQ(unanswered.exitCode, 1);
}

TEST(SingleInstance, TheServerPassesEachLineOnAndIsForThisUserOnly) {
    ScratchRuntime runtime;
    const std::string path = runtime.root() + "/quendle-test";
    std::vector<std::string> received;
    SingleInstance::Server server(path, [&](const std::string& url) { received.push_back(url); });
    ASSERT_TRUE(server.isListening());
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);

    for (const std::string url : {"quendle://fix?id=a&token=t", "quendle://fix?id=b"}) {
        auto sent = std::async(std::launch::async, [&] { return Corvane::Platform::sendToLocalSocket(path, url, 10); });
        processUntil([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        EXPECT_TRUE(sent.get());
    }
    EXPECT_EQ(received, (std::vector<std::string>{"quendle://fix?id=a&token=t", "quendle://fix?id=b"}));

    // A stale socket file from an app that is gone does not stop the next one.
    const std::string stale = runtime.root() + "/stale";
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, stale.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);  // the file stays, as after a crash
    SingleInstance::Server overStale(stale, [](const std::string&) {});
    EXPECT_TRUE(overStale.isListening());
}
