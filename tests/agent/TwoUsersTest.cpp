// The built program run as a person of its own beside another user of the machine (both made-up
// user ids, so that nobody's real app or folders are touched; needs root): the person finds their
// one app whether or not XDG_RUNTIME_DIR is set, and an agent folder that the other user can
// change is never read or written. The person runs a copy of the build that every user can read
// (a build folder under a private home is closed to them).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Corvane/platform/Platform.h"
#include "Support.h"

namespace fs = std::filesystem;
namespace Platform = Corvane::Platform;

namespace {

// A user id nobody has, different for each test process.
uid_t freeUserID(uid_t from) {
    uid_t uid = from + static_cast<uid_t>(::getpid() % 9000);
    while (::getpwuid(uid)) ++uid;
    return uid;
}

bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 300; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// A scratch folder that any user may enter; removed with everything in it.
struct Scratch {
    std::string path;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "quendle-users-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        path = pattern;
        ::chmod(path.c_str(), 0755);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    // A folder in it, made by `owner` with `mode`.
    std::string folder(const std::string& name, uid_t owner, unsigned mode) const {
        const std::string made = path + "/" + name;
        fs::create_directories(made);
        EXPECT_EQ(::chown(made.c_str(), owner, owner), 0);
        ::chmod(made.c_str(), mode);
        return made;
    }
};

// The program and its libraries, copied where every user can read and run them.
std::string readableCopy(const Scratch& scratch) {
    const fs::path built = QUENDLE_BINARY;
    const std::string copy = scratch.folder("bin", 0, 0755);
    for (const auto& entry : fs::directory_iterator(built.parent_path())) {
        const std::string name = entry.path().filename();
        if (entry.path() == built || (name.rfind("lib", 0) == 0 && entry.path().extension() == ".so"))
            fs::copy_file(entry.path(), copy + "/" + name);
    }
    for (const auto& entry : fs::directory_iterator(copy)) ::chmod(entry.path().c_str(), 0755);
    return copy + "/quendle";
}

// One person: a home with data and config folders, and the environment Quendle runs in.
class Person {
public:
    Person(const Scratch& scratch, const std::string& name, uid_t uid) : uid_(uid) {
        home_ = scratch.folder(name, uid, 0700);
        for (const char* sub : {"home", "data", "config", "run"}) scratch.folder(name + "/" + sub, uid, 0700);
        env_ = {"HOME=" + home_ + "/home", "XDG_DATA_HOME=" + home_ + "/data", "XDG_CONFIG_HOME=" + home_ + "/config",
                "QT_QPA_PLATFORM=offscreen", "PATH=/usr/bin:/bin"};
    }
    ~Person() {
        for (pid_t pid : started_) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    uid_t uid() const { return uid_; }
    std::string data() const { return home_ + "/data"; }
    std::string ownRuntime() const { return home_ + "/run"; }

    // Starts `program` with `args` as this person (XDG_RUNTIME_DIR as given, or unset), standard
    // input from `in` and output and errors to `out`, ended after 60 seconds at the latest.
    pid_t start(const std::string& program, const std::vector<std::string>& args,
                const std::optional<std::string>& runtime, const std::string& out = "/dev/null",
                const std::string& in = "/dev/null") {
        const std::string id = std::to_string(uid_);
        std::vector<std::string> strings{
            "/usr/bin/timeout", "60", "/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", program};
        strings.insert(strings.end(), args.begin(), args.end());
        std::vector<std::string> env = env_;
        if (runtime) env.push_back("XDG_RUNTIME_DIR=" + *runtime);
        std::vector<char*> argv, envp;
        for (std::string& s : strings) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        started_.push_back(pid);
        return pid;
    }
    // The same, waited for: its exit status (124 when it was ended after its 60 seconds).
    int run(const std::string& program, const std::vector<std::string>& args, const std::optional<std::string>& runtime,
            const std::string& out = "/dev/null", const std::string& in = "/dev/null") {
        const pid_t pid = start(program, args, runtime, out, in);
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        started_.pop_back();
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    // The text of the MCP server's answer to an agent's request_fix of `id`.
    std::string agentAsks(const std::string& program, const std::string& id,
                          const std::optional<std::string>& runtime) {
        const std::string in = home_ + "/mcp.in", out = home_ + "/mcp.out";
        Platform::writeFileAtomically(in, AgentTest::requestFixConversation(id), 0644);
        fs::remove(out);
        run(program, {"mcp"}, runtime, out, in);
        return Platform::readWholeFile(out).value_or("");
    }

private:
    uid_t uid_;
    std::string home_;
    std::vector<std::string> env_;
    std::vector<pid_t> started_;
};

// The processes of `uid` running `program`.
std::vector<pid_t> processesOf(uid_t uid, const std::string& program) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        struct stat st {};
        std::error_code error;
        if (::stat(entry.path().c_str(), &st) != 0 || st.st_uid != uid) continue;
        if (fs::read_symlink(entry.path() / "exe", error) == program) found.push_back(std::stoi(name));
    }
    return found;
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Qt's own runtime folder, made for a person without a name when the variable is unset.
void removeQtRuntimeFolder(uid_t uid) {
    struct stat st {};
    std::error_code ignored;
    if (::lstat("/tmp/runtime-", &st) == 0 && st.st_uid == uid) fs::remove_all("/tmp/runtime-", ignored);
}

const std::string kCantDo = R"(Quendle can't do \"Photos is analyzing your library\" itself.)";

}  // namespace

TEST(TwoUsers, ThePersonFindsTheirOneAppWhetherOrNotTheRuntimeVariableIsSet) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a person of its own";
    Scratch scratch;
    const std::string quendle = readableCopy(scratch);
    const uid_t uid = freeUserID(42000);
    Person person(scratch, "person", uid);
    // The system's runtime folder of the person, as a login session has it; it goes at the end with
    // what the person's starts made elsewhere.
    const std::string runtime = "/run/user/" + std::to_string(uid);
    struct Leftovers {
        uid_t uid;
        std::string runtime;
        bool madeRunUser = ::mkdir("/run/user", 0755) == 0;
        ~Leftovers() {
            std::error_code ignored;
            fs::remove_all(runtime, ignored);
            if (madeRunUser) ::rmdir("/run/user");  // only while nothing else has come into it
            fs::remove_all("/tmp/quendle-" + std::to_string(uid), ignored);
            removeQtRuntimeFolder(uid);
        }
    } leftovers{uid, runtime};
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(::chown(runtime.c_str(), uid, uid), 0);
    const std::string socket = runtime + "/quendle-" + std::to_string(uid);

    struct Case {
        const char* what;
        std::optional<std::string> app, other;  // XDG_RUNTIME_DIR of the app, of the later starts
    };
    for (const Case& c : {Case{"the app with the variable, the starts without", runtime, std::nullopt},
                          Case{"the app without the variable, the starts with it", std::nullopt, runtime}}) {
        SCOPED_TRACE(c.what);
        const pid_t app = person.start(quendle, {"--demo"}, c.app);
        ASSERT_TRUE(eventually([&] { return fs::exists(socket); }));

        // A second start hands over and ends, and an agent's request reaches the demo app.
        EXPECT_EQ(person.run(quendle, {"--demo"}, c.other), 0);
        EXPECT_NE(person.agentAsks(quendle, "cpu:sys:photos", c.other).find(kCantDo), std::string::npos);
        EXPECT_EQ(processesOf(uid, quendle).size(), 1u);

        // A start given a private runtime folder of its own stays apart: an app of its own.
        const std::string apartSocket = person.ownRuntime() + "/quendle-" + std::to_string(uid);
        const pid_t apart = person.start(quendle, {"--demo"}, person.ownRuntime());
        EXPECT_TRUE(eventually([&] { return fs::exists(apartSocket); }));
        EXPECT_EQ(processesOf(uid, quendle).size(), 2u);
        for (pid_t pid : {apart, app}) ::kill(pid, SIGTERM);
        EXPECT_TRUE(eventually([&] { return processesOf(uid, quendle).empty(); }));
        for (const std::string& left : {socket, apartSocket}) fs::remove(left);
    }
}

TEST(TwoUsers, AnAgentFolderTheOtherUserCanChangeIsNeitherReadNorWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    Scratch scratch;
    const std::string quendle = readableCopy(scratch);
    const uid_t uid = freeUserID(42000), other = freeUserID(52000);
    // The other user's folder, open to all, with a token of theirs.
    const std::string theirToken = "00112233445566778899aabbccddeeff0011223344556677";
    auto theirFolder = [&](const std::string& name) {
        const std::string folder = scratch.folder(name, other, 0777);
        Platform::writeFileAtomically(folder + "/token", theirToken, 0644);
        EXPECT_EQ(::chown((folder + "/token").c_str(), other, other), 0);
        return folder;
    };

    struct Case {
        const char* what;
        std::function<std::string(const Person&)> make;  // lays the person's folders out; gives theirs
        std::string folder;                              // the folder the answer names, under the data home
        std::string why;
    };
    const Case cases[] = {
        {"the agent folder a link to theirs",
         [&](const Person& p) {
             const std::string theirs = theirFolder("theirs-agent");
             scratch.folder("person/data/Quendle", p.uid(), 0700);
             fs::create_directory_symlink(theirs, p.data() + "/Quendle/agent");
             return theirs;
         },
         "/Quendle/agent", "is a link to another place"},
        {"the Quendle folder a link to theirs",
         [&](const Person& p) {
             const std::string theirs = theirFolder("theirs-quendle/agent");
             ::chown((scratch.path + "/theirs-quendle").c_str(), other, other);
             ::chmod((scratch.path + "/theirs-quendle").c_str(), 0777);
             fs::create_directory_symlink(scratch.path + "/theirs-quendle", p.data() + "/Quendle");
             return theirs;
         },
         "/Quendle", "is a link to another place"},
        {"the agent folder theirs",
         [&](const Person& p) {
             scratch.folder("person/data/Quendle", p.uid(), 0700);
             const std::string theirs = scratch.folder("person/data/Quendle/agent", other, 0777);
             Platform::writeFileAtomically(theirs + "/token", theirToken, 0644);
             return theirs;
         },
         "/Quendle/agent", "belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            Person person(scratch, "person", uid);
            const std::string theirs = c.make(person);
            const std::string problem = "Quendle can't take fix requests: its folder " + person.data() + c.folder +
                                        " " + c.why +
                                        ". The folder must be the person's own, and no one else may change it.";
            const std::string log = scratch.path + "/app.log";
            person.start(quendle, {"--demo"}, person.ownRuntime(), log);
            ASSERT_TRUE(
                eventually([&] { return fs::exists(person.ownRuntime() + "/quendle-" + std::to_string(uid)); }));

            // The agent hears at once why it can't ask.
            const auto asked = std::chrono::steady_clock::now();
            const std::string answer = person.agentAsks(quendle, "cpu:sys:photos", person.ownRuntime());
            EXPECT_NE(answer.find(R"("text":")" + problem + R"(","type":"text"}],"isError":true)"), std::string::npos)
                << answer;
            EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(20));

            // A request with their token, handed over by a URL start, is dropped; the app says why.
            const std::string url =
                "quendle://fix?id=cpu%3Asys%3Aphotos&by=x&req=6B1F0D3A-9C55-4E0B-8F61-2D7C9A4E1B40&token=" + theirToken;
            EXPECT_EQ(person.run(quendle, {url}, person.ownRuntime()), 0);
            EXPECT_TRUE(eventually([&] {
                return Platform::readWholeFile(log).value_or("").find(problem) != std::string::npos;
            })) << Platform::readWholeFile(log).value_or("");

            // Nothing of theirs went into a request, and nothing was written there.
            EXPECT_EQ(filesIn(theirs), std::vector<std::string>{"token"});
            EXPECT_EQ(Platform::readWholeFile(theirs + "/token"), theirToken);
            fs::remove(log);
        }  // the person's app ends
        fs::remove_all(scratch.path + "/person");
        for (const char* name : {"theirs-agent", "theirs-quendle"}) fs::remove_all(scratch.path + "/" + name);
    }
}
