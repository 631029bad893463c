// The running app's socket as agents and starts meet it: the built app (demo, offscreen) with a
// person's limit of 1024 open files, flooded with idle connections, or whose shared folder in /tmp
// someone else took; real requests still reach it. Requests handed over there are answered once
// each, none goes unanswered, and answers no one collects do not pile up.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Corvane/platform/Platform.h"
#include "../platform/IdleConnection.h"
#include "Support.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

const char* const kToken = "0123456789abcdef0123456789abcdef0123456789abcdef";

// A person's session in a scratch folder: home, data and config folders, the agent token, and
// (unless told otherwise) a private runtime folder. `uid` owns it all.
class Session {
public:
    explicit Session(uid_t uid, bool runtimeFolder = true) : uid_(uid) {
        std::string pattern = (fs::temp_directory_path() / "quendle-app-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char* sub : {"home", "data", "config", "run", "data/Quendle", "data/Quendle/agent"})
            fs::create_directories(root_ + "/" + sub);
        Corvane::Platform::writeFileAtomically(agentDir() + "/token", kToken, 0600);
        for (const auto& entry : fs::recursive_directory_iterator(root_)) (void)::chown(entry.path().c_str(), uid, uid);
        (void)::chown(root_.c_str(), uid, uid);
        ::chmod(root_.c_str(), 0755);
        ::chmod((root_ + "/run").c_str(), 0700);
        env_ = {"HOME=" + root_ + "/home", "XDG_DATA_HOME=" + root_ + "/data", "XDG_CONFIG_HOME=" + root_ + "/config",
                "QT_QPA_PLATFORM=offscreen", "PATH=/usr/bin:/bin"};
        if (runtimeFolder) env_.push_back("XDG_RUNTIME_DIR=" + root_ + "/run");
        // Another person may not reach the build folder (a checkout in /root is the owner's
        // alone): they run a copy of the program and its libraries from the session's folder,
        // where the libraries find each other (built, they look for each other in the build
        // folder).
        if (uid != ::getuid()) {
            const fs::path copy = root_ + "/program";
            fs::create_directory(copy);
            for (const auto& entry : fs::directory_iterator(fs::path(QUENDLE_BINARY).parent_path()))
                if (entry.path().extension() == ".so") fs::copy_file(entry.path(), copy / entry.path().filename());
            program_ = (copy / "quendle").string();
            fs::copy_file(QUENDLE_BINARY, program_);
            env_.push_back("LD_LIBRARY_PATH=" + copy.string());
        }
    }
    ~Session() {
        for (pid_t pid : started_) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::string agentDir() const { return root_ + "/data/Quendle/agent"; }
    std::string runtimeSocket() const {
        const passwd* pw = ::getpwuid(uid_);
        return root_ + "/run/quendle-" + (pw ? pw->pw_name : std::to_string(uid_));
    }
    std::string dataSocket() const { return root_ + "/data/Quendle/run/quendle-" + std::to_string(uid_); }

    // Runs quendle with `args` as this session's person, with at most 1024 open files, through
    // the shell (so that `ulimit` and `timeout` apply); `background` returns at once.
    pid_t quendle(const std::vector<std::string>& args, bool background, int* status = nullptr,
                  const std::string& in = "/dev/null", const std::string& out = "/dev/null") {
        std::string command = "ulimit -Sn 1024; exec timeout 60";
        if (uid_ != ::getuid()) {
            const std::string id = std::to_string(uid_);
            command += " setpriv --reuid=" + id + " --regid=" + id + " --clear-groups";
        }
        command += " '" + program_ + "'";
        for (const std::string& a : args) command += " '" + a + "'";
        std::vector<std::string> strings{"/bin/sh", "-c", command};
        std::vector<char*> argv;
        for (std::string& s : strings) argv.push_back(s.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env_) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        if (background) {
            started_.push_back(pid);
            return pid;
        }
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return pid;
    }

    // A request handed over by a URL start, as the system's URL handler does it: the start's exit
    // status and then the answer file's text ("" when none came within 30 seconds).
    std::pair<int, std::string> request(const std::string& req) {
        int status = -1;
        quendle({"quendle://fix?id=cpu%3Asys%3Aphotos&by=x&req=" + req + "&token=" + kToken}, false, &status);
        const std::string answer = agentDir() + "/" + req + ".json";
        for (int i = 0; i < 300 && !fs::exists(answer); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return {status, Corvane::Platform::readWholeFile(answer).value_or("")};
    }

    // The MCP server's answer to an agent's request_fix of `id`.
    std::string agentAsks(const std::string& id) {
        const std::string in = root_ + "/mcp.in", out = root_ + "/mcp.out";
        Corvane::Platform::writeFileAtomically(in, AgentTest::requestFixConversation(id), 0644);
        quendle({"mcp"}, false, nullptr, in, out);
        return Corvane::Platform::readWholeFile(out).value_or("");
    }

private:
    uid_t uid_;
    std::string root_;
    std::string program_ = QUENDLE_BINARY;
    std::vector<std::string> env_;
    std::vector<pid_t> started_;
};

bool waitForFile(const std::string& path) {
    for (int i = 0; i < 300; ++i) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

const std::string kCantDo =
    R"({"message":"Quendle can't do \"Photos is analyzing your library\" itself. Tell the person how instead.","ok":false})";

// The text of the answer file `name` in `folder` once it is there ("" after 30 seconds without).
std::string answerIn(const std::string& folder, const std::string& name) {
    const std::string path = folder + "/" + name + ".json";
    if (!waitForFile(path)) return "";
    return Corvane::Platform::readWholeFile(path).value_or("");
}

std::string fixURL(const std::string& id, const std::string& req) {
    return "quendle://fix?id=" + id + "&by=x&req=" + req + "&token=" + kToken;
}

}  // namespace

TEST(AppSocket, AFloodOfIdleConnectionsLeavesTheHandOverWorking) {
    Session session(::getuid());
    session.quendle({"--demo"}, true);
    const std::string socket = session.runtimeSocket();
    ASSERT_TRUE(waitForFile(socket));
    const int first = connectIdle(socket);
    ASSERT_GE(first, 0);

    // 1,100 more connections that never send a line, more than the app may have files open, held
    // by two processes (each with no more than the person's 1024 files either).
    std::vector<pid_t> flooders;
    int held = 0;
    for (int k = 0; k < 2; ++k) {
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(report[0]);
            int count = 0;
            for (int tries = 0; count < 550 && tries < 30000; ++tries) {
                if (connectIdle(socket) >= 0)
                    ++count;
                else
                    ::usleep(1000);
            }
            (void)!::write(report[1], &count, sizeof count);
            ::pause();
            ::_exit(0);
        }
        ::close(report[1]);
        int count = 0;
        EXPECT_EQ(::read(report[0], &count, sizeof count), static_cast<ssize_t>(sizeof count));
        ::close(report[0]);
        held += count;
        flooders.push_back(pid);
    }
    EXPECT_EQ(held, 1100);

    // A real request still gets through, and the idle connections were let go.
    EXPECT_EQ(session.request("6B1F0D3A-9C55-4E0B-8F61-2D7C9A4E1B20"), std::make_pair(0, kCantDo));
    ::fcntl(first, F_SETFL, 0);
    char c;
    EXPECT_EQ(::read(first, &c, 1), 0);
    ::close(first);
    for (pid_t pid : flooders) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

TEST(AppSocket, AFolderInTmpTakenByAnotherUserLeavesTheHandOverWorking) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    // A person of their own, so that the real /tmp/quendle-UID of anyone else stays untouched.
    uid_t person = 41000 + static_cast<uid_t>(::getpid() % 20000);
    while (::getpwuid(person)) ++person;
    const std::string shared = "/tmp/quendle-" + std::to_string(person);

    struct Case {
        const char* what;
        uid_t owner;
    };
    for (const Case& c :
         {Case{"made first by another user, open to all", 65534}, Case{"the person's, open to all", person}}) {
        fs::remove_all(shared);
        ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
        ::chmod(shared.c_str(), 0777);
        ASSERT_EQ(::chown(shared.c_str(), c.owner, c.owner), 0);

        Session session(person, /*runtimeFolder=*/false);
        session.quendle({"--demo"}, true);
        ASSERT_TRUE(waitForFile(session.dataSocket())) << c.what;
        struct stat st {};
        ASSERT_EQ(::lstat(fs::path(session.dataSocket()).parent_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what;

        // The app's side: a URL start hands over and ends. The agents' side: the MCP server's
        // request reaches the app, which answers at once.
        EXPECT_EQ(session.request("6B1F0D3A-9C55-4E0B-8F61-2D7C9A4E1B21"), std::make_pair(0, kCantDo)) << c.what;
        EXPECT_NE(session.agentAsks("app:/Applications/Nowhere.app")
                      .find(R"("text":"That fix isn't needed anymore. Call why_slow for the current ones.")"),
                  std::string::npos)
            << c.what;
        EXPECT_TRUE(fs::is_empty(shared)) << c.what;
    }
    fs::remove_all(shared);
    // Qt's own runtime folder for a person without a name.
    struct stat st {};
    if (::lstat("/tmp/runtime-", &st) == 0 && st.st_uid == person) fs::remove_all("/tmp/runtime-");
}

TEST(AppSocket, EachRequestIsAnsweredOnceNoneGoesUnansweredAndOldAnswersGo) {
    Session session(::getuid());
    const std::string agent = session.agentDir();
    // Left by agents that gave up: one more than a day ago, one whose agent may still come back.
    const std::string old = "0A1B2C3D-4E5F-4061-8A2B-3C4D5E6F7081", recent = "0A1B2C3D-4E5F-4061-8A2B-3C4D5E6F7082";
    const auto now = fs::file_time_type::clock::now();
    for (const auto& [name, age] :
         {std::pair{old, std::chrono::seconds(24 * 3600 + 5)}, std::pair{recent, std::chrono::seconds(125)}}) {
        Corvane::Platform::writeFileAtomically(agent + "/" + name + ".json", "{}", 0600);
        fs::last_write_time(agent + "/" + name + ".json", now - age);
    }
    session.quendle({"--demo"}, true);
    const std::string socket = session.runtimeSocket();
    ASSERT_TRUE(waitForFile(socket));
    auto send = [&](const std::string& url) { EXPECT_TRUE(Corvane::Platform::sendToLocalSocket(socket, url, 10)); };

    // An answer: the one no one waits for any more is gone, the other stays.
    const std::string first = "6B1F0D3A-9C55-4E0B-8F61-2D7C9A4E1B30";
    send(fixURL("cpu%3Asys%3Aphotos", first));
    EXPECT_EQ(answerIn(agent, first), kCantDo);
    EXPECT_FALSE(fs::exists(agent + "/" + old + ".json"));
    EXPECT_TRUE(fs::exists(agent + "/" + recent + ".json"));
    fs::remove(agent + "/" + first + ".json");
    fs::remove(agent + "/" + recent + ".json");

    // The same request in lower case is dropped; a new one in lower case is answered under its
    // req as sent. Requests are taken in order: once the second is answered, the replay before it
    // was handled.
    send(fixURL("cpu%3Asys%3Aphotos", "6b1f0d3a-9c55-4e0b-8f61-2d7c9a4e1b30"));
    send(fixURL("cpu%3Asys%3Aphotos", "6b1f0d3a-9c55-4e0b-8f61-2d7c9a4e1b31"));
    EXPECT_EQ(answerIn(agent, "6b1f0d3a-9c55-4e0b-8f61-2d7c9a4e1b31"), kCantDo);
    fs::remove(agent + "/6b1f0d3a-9c55-4e0b-8f61-2d7c9a4e1b31.json");
    EXPECT_EQ(Corvane::Platform::regularFiles(agent).size(), 1u) << "only the token";

    // Ids the person was never offered: each is answered, and none shows a dialog (which would
    // stay open here and hold back the answers after it).
    const std::string notNeeded =
        R"({"message":"That fix isn't needed anymore. Call why_slow for the current ones.","ok":false})";
    const std::string ids[] = {"",
                               "..%2F..%2Ftoken",
                               "app%3A%2FApplications%2F..%2F..%2Fbin%2Fsh",
                               "app%3A%2FApplications%2FGoogle%20Chrome.app%0A",
                               "%0A%0D",
                               std::string("app%3A%2FApplications%2FGoogle%20Chrome.app%26token%3D") + kToken,
                               "1",
                               "app%3A1"};
    for (std::size_t i = 0; i < std::size(ids); ++i) {
        const std::string r = "6B1F0D3A-9C55-4E0B-8F61-2D7C9A4E1D" + std::to_string(10 + i);
        send(fixURL(ids[i], r));
        EXPECT_EQ(answerIn(agent, r), notNeeded) << ids[i];
        fs::remove(agent + "/" + r + ".json");
    }

    // One request asks the person (its dialog stays open), eight wait their turn, and the next one
    // hears at once that the person is busy.
    auto req = [](int n) { return "6B1F0D3A-9C55-4E0B-8F61-2D7C9A4E1C" + std::to_string(10 + n); };
    for (int n = 0; n < 10; ++n) send(fixURL("app%3A%2FApplications%2FGoogle%20Chrome.app", req(n)));
    EXPECT_EQ(
        answerIn(agent, req(9)),
        R"({"message":"The person is being asked about other fixes right now. Ask again later if it's still needed.","ok":false})");
    for (int n = 0; n < 9; ++n) EXPECT_FALSE(fs::exists(agent + "/" + req(n) + ".json")) << n;
}
