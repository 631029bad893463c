#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "../platform/IdleConnection.h"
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
        if (saved_)
            ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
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

// Sends a line to the server at `path` while this thread serves it.
bool sendWhileServing(const std::string& path, const std::string& line) {
    auto sent = std::async(std::launch::async, [&] { return Corvane::Platform::sendToLocalSocket(path, line, 10); });
    processUntil([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return sent.get();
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

    // A start while the first is not answering gives up after its tries and reports it (a URL
    // start, which finds no app listening, has one started first).
    int starts = 0;
    for (const char* argument : {"quendle://fix?id=1", "--demo"}) {
        auto unanswered = SingleInstance::claim({"quendle", argument}, /*retries=*/1, [&] { ++starts; });
        EXPECT_FALSE(unanswered.becomeApp) << argument;
        EXPECT_EQ(unanswered.exitCode, 1) << argument;
    }
    EXPECT_EQ(starts, 1);

    // Once it listens, a second plain start (the login item, the application menu) hands over
    // to it and ends: the person keeps one app, which comes forward on the empty line. A URL
    // start hands over its URL.
    std::vector<std::string> received;
    SingleInstance::Server server(*first.socketPath, [&](const std::string& line) { received.push_back(line); });
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"quendle"},
                                                      {"quendle", "--demo", "--name", "Q"},
                                                      {"quendle", "quendle://fix?id=1"}}) {
        auto second = std::async(std::launch::async, [&] { return SingleInstance::claim(arguments); });
        processUntil([&] { return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        const SingleInstance::Start start = second.get();
        EXPECT_FALSE(start.becomeApp) << arguments.back();
        EXPECT_EQ(start.exitCode, 0) << arguments.back();
    }
    EXPECT_EQ(received, (std::vector<std::string>{"", "", "quendle://fix?id=1"}));
}

TEST(SingleInstance, AURLStartWithNoAppHandsTheURLToOneStartedWithoutIt) {
    ScratchRuntime runtime;
    const std::string url = "quendle://fix?id=1&req=R&token=secret";
    const std::string path = *Corvane::Platform::appSocketPath();
    // The started app listens a moment later; this start never becomes the app.
    std::atomic<int> starts = 0;
    auto start = std::async(std::launch::async, [&] {
        return SingleInstance::claim({"quendle", url}, 100, [&] { ++starts; });
    });
    processUntil([&] { return starts > 0; });
    EXPECT_EQ(starts, 1);
    std::vector<std::string> received;
    SingleInstance::Server server(path, [&](const std::string& line) { received.push_back(line); });
    processUntil([&] { return start.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    const SingleInstance::Start handed = start.get();
    EXPECT_FALSE(handed.becomeApp);
    EXPECT_EQ(handed.exitCode, 0);
    EXPECT_EQ(received, std::vector<std::string>{url});
    EXPECT_EQ(starts, 1);

    // The lock was left to the app it started, which the URL of a background start makes.
    const SingleInstance::Start background = SingleInstance::claim({"quendle", "quendle://fix"}, 1, [] {});
    EXPECT_TRUE(background.becomeApp);
    EXPECT_EQ(background.socketPath, path);
}

TEST(SingleInstance, TheServerPassesEachLineOnAndIsForThisUserOnly) {
    ScratchRuntime runtime;
    const std::string path = runtime.root() + "/quendle-test";
    std::vector<std::string> received;
    SingleInstance::Server server(path, [&](const std::string& url) { received.push_back(url); });
    ASSERT_TRUE(server.isListening());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);

    for (const std::string url : {"quendle://fix?id=a&token=t", "quendle://fix?id=b"})
        EXPECT_TRUE(sendWhileServing(path, url));
    EXPECT_EQ(received, (std::vector<std::string>{"quendle://fix?id=a&token=t", "quendle://fix?id=b"}));

    // A line is taken up to the limit; a longer one, sent whole or in pieces, is not.
    received.clear();
    const std::string head = "quendle://fix?id=";
    const std::string atLimit = head + std::string(SingleInstance::kLineLimit - head.size(), 'a');
    for (const std::string& line : {atLimit + "b", head + std::string(180 * 1024, 'c'), atLimit})
        sendWhileServing(path, line);
    EXPECT_EQ(received, std::vector<std::string>{atLimit});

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

TEST(SingleInstance, TheServerOutlastsIdleConnectionsAndRunningOutOfDescriptors) {
    ScratchRuntime runtime;
    const std::string path = runtime.root() + "/quendle-test";
    std::vector<std::string> received;
    SingleInstance::Server server(path, [&](const std::string& url) { received.push_back(url); });
    ASSERT_TRUE(server.isListening());
    auto send = [&](const std::string& line) { return sendWhileServing(path, line); };

    // Idle connections hold no place for long: the oldest ones are dropped for new ones.
    std::vector<int> idle;
    for (int i = 0; i < 40; ++i) {
        if (int fd = connectIdle(path); fd >= 0) idle.push_back(fd);
        QCoreApplication::processEvents();
    }
    EXPECT_GT(idle.size(), 20u);
    EXPECT_TRUE(send("quendle://fix?id=a"));
    char c;
    EXPECT_EQ(::read(idle.front(), &c, 1), 0);  // dropped by the app

    // The process runs out of descriptors while connections wait: the server takes them again
    // once it can.
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' own checks open descriptors (a pipe to probe memory), so without any left
    // they report faults that are not there.
    for (int fd : idle) ::close(fd);
    GTEST_SKIP() << "running out of descriptors is not tried under the sanitizers";
#endif
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(::dup(0));
    ::close(static_cast<int>(tight.rlim_cur));
    tight.rlim_cur += 8;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<int> filler;
    for (int fd; (fd = connectIdle(path)) >= 0;) filler.push_back(fd);
    for (int fd; (fd = ::dup(0)) >= 0;) filler.push_back(fd);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(server.isListening());
    for (int fd : filler) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(send("quendle://fix?id=b"));
    EXPECT_TRUE(server.isListening());
    EXPECT_EQ(received, (std::vector<std::string>{"quendle://fix?id=a", "quendle://fix?id=b"}));
    for (int fd : idle) ::close(fd);
}
