#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include <map>
#include <regex>

#include "Corvane/platform/Platform.h"
#include "Quendle/core/agent/AgentRequests.h"
#include "Quendle/core/agent/MCPServer.h"
#include "Support.h"

namespace Requests = Quendle::AgentRequests;
namespace Platform = Corvane::Platform;

namespace {

unsigned modeOf(const std::string& path) {
    // stat follows links, so the mode is that of the target. The value for a failed call has bits
    // outside 07777, so it can't equal a real mode.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

std::string decode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Needs two more characters after the percent sign, so "a%20b" becomes "a b" and a cut-off
        // escape at the end is copied as it stands.
        if (s[i] == '%' && i + 2 < s.size() + 0) {
            out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// The query items of a fix URL, in order, decoded.
std::vector<std::pair<std::string, std::string>> query(const std::string& url) {
    const std::string prefix = "quendle://fix?";
    EXPECT_EQ(url.substr(0, prefix.size()), prefix);
    std::vector<std::pair<std::string, std::string>> items;
    std::string rest = url.substr(prefix.size());
    // Checked before decoding, because afterwards an encoded character can't be told from a raw
    // one. '&' and '=' are missing from the set, as they separate the items.
    EXPECT_EQ(rest.find_first_of(" +#?/:"), std::string::npos) << "only encoded text in the query: " << rest;
    std::size_t start = 0;
    // Equality is allowed so that an empty item after a final '&' is still returned, not silently
    // dropped.
    while (start <= rest.size()) {
        std::size_t amp = rest.find('&', start);
        std::string item = rest.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        // Splitting comes before decoding, so an '=' or '&' inside a value, still encoded at this
        // point, doesn't split it.
        std::size_t eq = item.find('=');
        items.emplace_back(decode(item.substr(0, eq)), decode(item.substr(eq + 1)));
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return items;
}

// The fixed 4 is the version, and the digit from 8 to B that opens the fourth group marks the
// variant.
const std::regex uuidForm("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");

// Replaces how requests reach the app: `onOpen` sees the URL, time is counted, not slept.
struct FakeApp {
    std::vector<std::string> urls;
    // Seconds of pretended time, moved on only by the sleep hook.
    double clock = 0;
    int pauses = 0;
    // An answer file to write once the clock reaches `at`.
    std::optional<std::pair<double, std::string>> answer;
    // Empty until a URL has been opened, because the request id in it decides the file's name.
    std::string answerPath;

    // Initialised before the constructor's body runs, so it holds the hooks as they were before
    // being replaced.
    Requests::Environment saved = Requests::environment();

    FakeApp() {
        Requests::environment().open = [this](const std::string& url) {
            urls.push_back(url);
            for (auto& [k, v] : query(url))
                if (k == "req") answerPath = Requests::dir() + "/" + v + ".json";
            // An answer due at 0 is written while the URL is being opened, so the first read
            // already finds it.
            writeIfDue();
        };
        Requests::environment().sleep = [this](double seconds) {
            ++pauses;
            clock += seconds;
            writeIfDue();
        };
    }
    // The hooks are shared by the whole process; leaving them in place would let later tests call
    // into a destroyed object.
    ~FakeApp() { Requests::environment() = saved; }
    // The hooks hold `this`, so a copy would leave them pointing at the first object.
    FakeApp(const FakeApp&) = delete;
    FakeApp& operator=(const FakeApp&) = delete;

    void writeIfDue() {
        // The answer is dropped once written, so a file that ask() has deleted doesn't come back
        // at the next pause.
        if (answer && clock >= answer->first && !answerPath.empty()) {
            Platform::writeFileAtomically(answerPath, answer->second, 0600);
            answer.reset();
        }
    }
};

}  // namespace

TEST(Platform, UUIDsAreVersion4UpperCaseAndDistinct) {
    std::string a = Platform::newUUID(), b = Platform::newUUID();
    EXPECT_TRUE(std::regex_match(a, uuidForm)) << a;
    EXPECT_TRUE(std::regex_match(b, uuidForm)) << b;
    EXPECT_NE(a, b);
    auto bytes = Platform::secureRandomBytes(24);
    EXPECT_EQ(bytes.size(), 24u);
    // 24 random bytes that are all zero are so unlikely that this can only mean the buffer was
    // never filled.
    EXPECT_NE(bytes, std::vector<std::uint8_t>(24, 0));
}

TEST(Platform, AtomicWritesKeepOrReplace) {
    AgentTest::TempDataHome home;
    std::string path = home.path() + "/f";
    EXPECT_TRUE(Platform::writeFileAtomically(path, "one", 0600, false));
    // With false as the last argument an existing file is kept and the call reports failure;
    // without it the file is replaced.
    EXPECT_FALSE(Platform::writeFileAtomically(path, "two", 0600, false));
    EXPECT_EQ(Platform::readWholeFile(path), "one");
    EXPECT_TRUE(Platform::writeFileAtomically(path, "three", 0640));
    EXPECT_EQ(Platform::readWholeFile(path), "three");
    // The file had mode 0600 before, so a replacement takes the mode given and doesn't keep the
    // old one.
    EXPECT_EQ(modeOf(path), 0640u);
    // A missing parent folder is a failure; it is not created.
    EXPECT_FALSE(Platform::writeFileAtomically(home.path() + "/missing/f", "x", 0600));
    // no temporary files are left behind
    std::size_t entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(home.path())) ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(AgentFolder, NewFoldersAreOwnerOnlyExistingOnesKeepTheirMode) {
    AgentTest::TempDataHome home;
    // Asking for the path also creates the folders, which the mode checks below rely on.
    std::string dir = Requests::dir();
    EXPECT_EQ(dir, home.path() + "/Quendle/agent");
    EXPECT_EQ(modeOf(home.path() + "/Quendle"), 0700u);
    EXPECT_EQ(modeOf(dir), 0700u);
    // Different from the 0700 a new folder gets, so a reset by the next call would show.
    chmod(dir.c_str(), 0750);
    Requests::dir();
    EXPECT_EQ(modeOf(dir), 0750u);
    std::filesystem::remove_all(home.path() + "/Quendle");
    Requests::dir();
    EXPECT_EQ(modeOf(dir), 0700u) << "created again when removed";
}

TEST(AgentFolder, AFolderSomeoneElseCouldChangeIsNeitherReadNorWritten) {
    AgentTest::TempDataHome home;
    namespace fs = std::filesystem;
    const std::string quendle = home.path() + "/Quendle", agent = quendle + "/agent";
    // A folder of the person's own with a token in it, where the links lead.
    const std::string elsewhere = home.path() + "/elsewhere";
    // Has the form of a genuine token, so code that followed the link would accept it and not make
    // a new one.
    const std::string token(48, 'd');
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string path;  // the folder the answer names
        std::string why;
    };
    // Each `make` builds one bad state from nothing, and `path` is the folder the message must
    // blame: the outer one when that is at fault, otherwise the inner one. The modes are set with
    // chmod because those given at creation are reduced by the umask. 0703 lets others write but
    // not the group, so both kinds of write permission are covered.
    std::vector<Case> cases = {
        {"the agent folder a link",
         [&] { fs::create_directory(quendle), fs::create_directory_symlink(elsewhere, agent); }, agent,
         "is a link to another place"},
        {"the Quendle folder a link", [&] { fs::create_directory_symlink(elsewhere, quendle); }, quendle,
         "is a link to another place"},
        {"the agent folder open to all", [&] { fs::create_directories(agent), ::chmod(agent.c_str(), 0777); }, agent,
         "can be changed by other users"},
        {"the agent folder open to its group", [&] { fs::create_directories(agent), ::chmod(agent.c_str(), 0770); },
         agent, "can be changed by other users"},
        {"the Quendle folder open to all", [&] { fs::create_directory(quendle), ::chmod(quendle.c_str(), 0703); },
         quendle, "can be changed by other users"},
        {"a file in the agent folder's place",
         [&] { fs::create_directory(quendle), Platform::writeFileAtomically(agent, token, 0600); }, agent,
         "is not a folder"},
    };
    // Giving a folder to another user normally takes root, so this case is added only then.
    if (::geteuid() == 0) {
        cases.push_back({"another user's folder",
                         [&] { fs::create_directories(agent), (void)::chown(agent.c_str(), 65534, 65534); }, agent,
                         "belongs to another user"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the link itself where the last case made one, not what it leads to. The target
        // folder is rebuilt as well, so each case starts from the same state.
        fs::remove_all(quendle);
        fs::remove_all(elsewhere);
        fs::create_directory(elsewhere);
        ::chmod(elsewhere.c_str(), 0700);
        Platform::writeFileAtomically(elsewhere + "/token", token, 0600);
        c.make();
        const std::string problem = "Quendle can't take fix requests: its folder " + c.path + " " + c.why +
                                    ". The folder must be the person's own, and no one else may change it.";
        // The message is compared in full, because the agent is given this same text as its reply
        // below.
        EXPECT_EQ(Requests::folder().problem, problem);

        // The agent hears why at once; no request leaves, and nothing there is read or made.
        FakeApp app;
        const Requests::Reply reply = Requests::ask("docker", "Codex", std::string("Tests are slow"));
        EXPECT_EQ(reply.message, problem);
        EXPECT_TRUE(reply.isError);
        EXPECT_TRUE(app.urls.empty());
        // No pause means the refusal came at once and not after polling for an answer.
        EXPECT_EQ(app.pauses, 0);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(elsewhere)) names.push_back(entry.path().filename());
        // A new token or an answer file in this folder would mean that a link had been followed.
        EXPECT_EQ(names, std::vector<std::string>{"token"});
        EXPECT_EQ(Platform::readWholeFile(elsewhere + "/token"), token);
    }

    // The person's own folders, which others may read but not change, are used.
    fs::remove_all(quendle);
    fs::create_directories(agent);
    ::chmod(quendle.c_str(), 0755);
    ::chmod(agent.c_str(), 0750);
    // An empty problem means the folder may be used. 0755 and 0750 let others read or enter but
    // give write permission to the owner alone, unlike the 0770 refused above.
    EXPECT_EQ(Requests::folder().problem, "");
    EXPECT_EQ(Requests::folder().path, agent);
}

TEST(AgentToken, GeneratedOnceAndAnyOtherTextReplaced) {
    AgentTest::TempDataHome home;
    const std::string path = Requests::dir() + "/token";
    std::string token = Requests::token();
    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{48}"))) << token;
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(Platform::readWholeFile(path), token);
    // A second call must return the same token, since the app compares what the URL carries with
    // what is in the file.
    EXPECT_EQ(Requests::token(), token) << "read back, not made again";

    // Only a token as the app writes it counts; anything else is replaced as a missing one is (a
    // long one would make every fix URL too long to hand over).
    const std::string kept = "00112233445566778899aabbccddeeff0011223344556677";
    Platform::writeFileAtomically(path, kept, 0644);
    EXPECT_EQ(Requests::token(), kept) << "used exactly as read";
    // Each text breaks the form in one way or more: too short, a newline at the end, 47 or 49
    // characters where 48 are needed, capital letters, a letter beyond f, bytes that are not text,
    // and a whole megabyte of zeros.
    const std::string replaced[] = {
        std::string(31, 'a'),
        std::string(32, 'b') + "\n",
        kept + "\n",
        kept.substr(1),
        kept + "0",
        "00112233445566778899AABBCCDDEEFF0011223344556677",
        "00112233445566778899aabbccddeeff001122334455667g",
        std::string(40, '\xff'),
        std::string(1 << 20, '\0'),
    };
    for (const std::string& text : replaced) {
        SCOPED_TRACE(text.substr(0, 60));
        Platform::writeFileAtomically(path, text, 0600);
        const std::string fresh = Requests::token();
        EXPECT_TRUE(std::regex_match(fresh, std::regex("[0-9a-f]{48}"))) << fresh;
        // The new token has to be stored as well as returned, or the next call would give another
        // one.
        EXPECT_EQ(Platform::readWholeFile(path), fresh);
        EXPECT_EQ(modeOf(path), 0600u);
    }
}

TEST(AgentToken, OnlyARegularFileCountsAndLinksAreNotFollowed) {
    AgentTest::TempDataHome home;
    const std::string path = Requests::dir() + "/token";
    const std::string elsewhere = home.path() + "/elsewhere";
    const std::string theirs(48, 'c');  // a token as the app writes it
    // Valid in form, so the link case fails if the link is followed: that would return this text
    // and leave the link in place.
    Platform::writeFileAtomically(elsewhere, theirs, 0600);
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a folder", [&] { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }},
        {"a link to a long token", [&] { ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the last case left, be it a pipe, an empty folder or a link, and does
        // nothing when the name is free. A link is removed without touching its target.
        std::filesystem::remove(path);
        c.make();
        // Returns a well-formed token even where it can't be stored, as with the folder, and
        // doesn't block on the pipe.
        const std::string token = Requests::token();
        EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{48}"))) << token;
        if (std::filesystem::is_directory(path)) continue;  // a folder cannot be replaced by a file
        // symlink_status looks at the entry itself; is_regular_file on the path alone would follow
        // a link and pass for the wrong reason.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
        EXPECT_EQ(Platform::readWholeFile(path), token);
        EXPECT_EQ(Platform::readWholeFile(elsewhere), theirs) << "the link's target is left alone";
    }
    std::filesystem::remove(path);
}

TEST(FixURL, ItemsInOrderAndValuesArriveUnchanged) {
    // The blanks, '&', '=' and '+' all have a meaning in a query, so the name arrives whole only
    // if each is encoded.
    const std::string by = "Claude Code & co = 1+1";
    const std::string reason = "Build is slow — 100% CPU? a/b #1 \"quoted\" caf\xc3\xa9";
    auto url = Requests::fixURL("app:/Applications/Slack.app", by, "REQ", "tok", reason);
    ASSERT_TRUE(url);
    auto items = query(*url);
    std::vector<std::pair<std::string, std::string>> expected{
        {"id", "app:/Applications/Slack.app"}, {"by", by}, {"req", "REQ"}, {"token", "tok"}, {"reason", reason}};
    EXPECT_EQ(items, expected);

    auto noReason = query(*Requests::fixURL("disk", "x", "r", "t", std::string()));
    // An empty reason is treated like none at all: the item is left out, not sent empty.
    EXPECT_EQ(noReason.size(), 4u);
    EXPECT_EQ(query(*Requests::fixURL("disk", "x", "r", "t", std::nullopt)).size(), 4u);

    // Letters of one and two bytes alternate, so the first 200 characters take 300 bytes. A limit
    // counted in bytes would cut too early and might split a letter.
    std::string longReason, first200;
    for (int i = 0; i < 250; ++i) {
        longReason += (i % 2 ? "\xc3\xa9" : "r");
        if (i == 199) first200 = longReason;
    }
    EXPECT_EQ(query(*Requests::fixURL("disk", "x", "r", "t", longReason)).back().second, first200);
    // Exactly 200 characters is within the limit and stays as it is.
    EXPECT_EQ(query(*Requests::fixURL("disk", "x", "r", "t", first200)).back().second, first200);
    // Characters as a person counts them: a letter and its combining accent, a flag, a family.
    for (const std::string character : {"e\xcc\x81", "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7",
                                        "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"}) {
        // The family is three emoji held together by two joiners, 18 bytes in all, yet counts as
        // one. 200 of them make 3600 bytes, and counting bytes or code points would cut inside a
        // family.
        std::string reason250, reason200;
        for (int i = 0; i < 250; ++i) {
            reason250 += character;
            if (i == 199) reason200 = reason250;
        }
        EXPECT_EQ(query(*Requests::fixURL("disk", "x", "r", "t", reason250)).back().second, reason200) << character;
    }

    // The lone byte 0xff is not valid UTF-8, and the result is then no URL at all, not an altered
    // name.
    EXPECT_FALSE(Requests::fixURL("disk", "bad \xff name", "r", "t", std::nullopt));
}

TEST(AskForFix, AnswersAreReadOnceAndDeleted) {
    AgentTest::TempDataHome home;
    struct Case {
        const char* file;
        std::string message;
        bool isError;
    } cases[] = {
        {R"({"ok":true,"message":"The person allowed it. Docker Desktop quit."})",
         "The person allowed it. Docker Desktop quit.", false},
        {R"({"ok":false,"message":"The person said no."})", "The person said no.", true},
        {R"({"message":"No verdict"})", "No verdict", true},
        {R"({"ok":"yes"})", "", true},
        {R"({"ok":true,"message":7})", "", false},
    };
    for (const Case& c : cases) {
        FakeApp app;
        // Due at 3.0 with pauses of half a second, so ask() finds the file after six of them.
        app.answer = {{3.0, c.file}};
        auto reply = Requests::ask("docker", "Codex", std::string("Tests are slow"));
        EXPECT_EQ(reply.message, c.message) << c.file;
        EXPECT_EQ(reply.isError, c.isError) << c.file;
        EXPECT_EQ(app.pauses, 6) << "read at 0, 0.5 … 3.0";
        // ask() removes the answer after reading it, so the folder doesn't fill up with old ones.
        EXPECT_FALSE(std::filesystem::exists(app.answerPath));
        ASSERT_EQ(app.urls.size(), 1u);
        // The items come in a fixed order, id, by, req, token, reason, so the indexes below depend
        // on it.
        auto items = query(app.urls[0]);
        EXPECT_EQ(items[1].second, "Codex");
        EXPECT_TRUE(std::regex_match(items[2].second, uuidForm));
        EXPECT_EQ(items[3].second, Requests::token());
        EXPECT_EQ(items[4].second, "Tests are slow");
    }
}

TEST(AskForFix, WaitsTwoMinutesForAnObject) {
    AgentTest::TempDataHome home;
    const std::string timeout =
        "The person hasn't answered yet. The dialog is still open in Quendle. Check why_slow later to see if it was done.";
    struct Case {
        double at;
        const char* file;
        bool answered;
    } cases[] = {
        {119.5, R"({"ok":true,"message":"done"})", true},   // the 240th read
        {119.9, R"({"ok":true,"message":"done"})", false},  // after the last read
        {1.0, R"([{"ok":true}])", false},                   // not an object
        {1.0, R"({"ok":true,"mess)", false},                // half a file
        {1.0, "", false},
    };
    for (const Case& c : cases) {
        FakeApp app;
        app.answer = {{c.at, c.file}};
        auto reply = Requests::ask("simulators", "An AI agent", std::nullopt);
        EXPECT_EQ(reply.message, c.answered ? "done" : timeout) << c.at << " " << c.file;
        EXPECT_TRUE(reply.isError != c.answered);
        if (!c.answered) {
            // 240 pauses of half a second are the two minutes. Half a second is exact in binary,
            // so the clock adds up without error.
            EXPECT_EQ(app.pauses, 240);
            EXPECT_DOUBLE_EQ(app.clock, 120.0);
            EXPECT_TRUE(std::filesystem::exists(app.answerPath)) << "a late answer is left in the folder";
        }
    }
}

TEST(AskForFix, ANamedPipeIsNoAnswer) {
    AgentTest::TempDataHome home;
    FakeApp app;
    // Kept so that the new hook can call it: FakeApp's own version works out answerPath, which the
    // pipe then takes. No answer is set, so FakeApp writes nothing there.
    auto open = Requests::environment().open;
    Requests::environment().open = [&](const std::string& url) {
        open(url);
        ASSERT_EQ(::mkfifo(app.answerPath.c_str(), 0600), 0);
    };
    auto reply = Requests::ask("simulators", "An AI agent", std::nullopt);
    EXPECT_TRUE(reply.isError);
    EXPECT_EQ(app.pauses, 240) << "polled to the end, never stuck opening the pipe";
}

TEST(AskForFix, TheToolPassesTheClientsNameAndReason) {
    AgentTest::TempDataHome home;
    FakeApp app;
    // Due at 0, so it is in place before the first read and the call returns without a pause.
    app.answer = {{0.0, R"({"ok":false,"message":"That fix isn't needed anymore."})"}};
    namespace MCP = Quendle::MCPServer;
    // The client's name is remembered between calls, so this must come before the request below.
    // It arrives as "gemini-cli" and is shown to the person as "Gemini".
    MCP::handle(R"({"id":1,"method":"initialize","params":{"clientInfo":{"name":"gemini-cli"}}})");
    auto r = nlohmann::json::parse(*MCP::handle(
        R"({"id":2,"method":"tools/call","params":{"name":"request_fix","arguments":{"id":"docker","reason":42}}})"));
    // The name is shared by the whole process, so it is put back before a check can fail and later
    // tests don't see Gemini.
    MCP::clientName = "An AI agent";
    EXPECT_EQ(r["result"]["content"][0]["text"], "That fix isn't needed anymore.");
    EXPECT_EQ(r["result"]["isError"], true);
    ASSERT_EQ(app.urls.size(), 1u);
    auto items = query(app.urls[0]);
    ASSERT_EQ(items.size(), 4u) << "a reason that is not a string is left out";
    EXPECT_EQ(items[0], (std::pair<std::string, std::string>{"id", "docker"}));
    EXPECT_EQ(items[1].second, "Gemini");
}

TEST(Platform, DetachedStartLeavesNoChild) {
    AgentTest::TempDataHome home;
    const std::string marker = home.path() + "/started";
    // What follows the script becomes $0 and $1. The blanks in the first argument show that
    // arguments are passed one by one and not joined into a command line.
    ASSERT_TRUE(Platform::startDetached("/bin/sh", {"-c", "echo \"$0\" > \"$1\"", "arg with blanks", marker}));
    // The program runs on its own, so its file is waited for, up to 200 times 10 ms or about two
    // seconds.
    for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i) usleep(10'000);
    EXPECT_EQ(Platform::readWholeFile(marker), "arg with blanks\n");
    errno = 0;
    // waitpid would return 0 for a child still running and its id for one that has ended. -1 with
    // ECHILD means there is no child, so a long-lived caller collects no zombies.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "no child of ours is left to reap";
    EXPECT_EQ(errno, ECHILD);
    // True means only that the start was handed over; a program that doesn't exist isn't reported
    // to the caller.
    EXPECT_TRUE(Platform::startDetached("/nonexistent/program", {})) << "the start itself is not awaited";
}
