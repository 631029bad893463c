#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QUrl>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>

#include "Corvane/Rules.h"
#include "Corvane/platform/Platform.h"
#include "Quendle/core/agent/AgentRequests.h"
#include "Quendle/core/agent/AgentText.h"
#include "Quendle/core/Demo.h"
#include "Quendle/core/Actions.h"
#include "Quendle/app/AppDelegate.h"
#include "Quendle/app/FixRequestDialog.h"
#include "Quendle/app/FixRequests.h"
#include "Quendle/app/Monitor.h"
#include "Quendle/app/SingleInstance.h"
#include "Quendle/app/Woosh.h"

namespace Requests = Quendle::AgentRequests;
namespace Fix = Quendle::FixRequests;
namespace fs = std::filesystem;
using Corvane::Action;
using Corvane::Finding;

namespace {

const std::string kReq = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
const std::string kChrome = "app:/Applications/Google Chrome.app";

// A scratch agent folder (XDG_DATA_HOME) for one test.
class ScratchData {
public:
    ScratchData() {
        std::string pattern = (fs::temp_directory_path() / "quendle-fix-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        if (const char* old = std::getenv("XDG_DATA_HOME")) saved_ = old;
        ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    }
    ~ScratchData() {
        if (saved_)
            ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // The files in the agent folder other than the token.
    std::vector<std::string> answers() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Requests::dir()))
            if (e.path().filename() != "token") names.push_back(e.path().filename().string());
        return names;
    }

private:
    std::string root_;
    std::optional<std::string> saved_;
};

// Answers at once, or (`hold`) keeps the dialogs open until the test answers them.
class FakeConfirmation : public Fix::Confirmation {
public:
    bool answer = true;
    bool hold = false;
    std::vector<Fix::Dialog> asked;
    std::deque<std::function<void(bool)>> open;
    void confirm(const Fix::Dialog& dialog, std::function<void(bool)> answered) override {
        asked.push_back(dialog);
        if (hold)
            open.push_back(std::move(answered));
        else
            answered(answer);
    }
    void close(bool allowed) {
        auto answered = std::move(open.front());
        open.pop_front();
        answered(allowed);
    }
};

// A monitor stand-in: the snapshot it holds, what a refresh gives, what a fix answers.
struct FakeMonitor {
    std::optional<Corvane::Snapshot> snapshot;
    std::optional<Corvane::Snapshot> afterRefresh;
    int refreshes = 0;
    std::vector<Finding> performed;
    bool ok = true;
    std::string outcome = "Google Chrome already quit.";

    Fix::MonitorAccess access() {
        Fix::MonitorAccess a;
        a.snapshot = [this] { return snapshot; };
        a.refresh = [this](std::function<void()> done) {
            ++refreshes;
            if (afterRefresh) snapshot = afterRefresh;
            done();
        };
        a.perform = [this](const Finding& f, std::function<void(bool, std::string)> done) {
            performed.push_back(f);
            done(ok, outcome);
        };
        return a;
    }
};

struct Outcome {
    bool finished = false;
    std::optional<nlohmann::json> answer;  // the answer file, when one was written
    int pauses = 0;
    std::vector<Fix::Dialog> dialogs;
};

// Runs one request to its end with pauses counted, not slept; `onPause` sees the pause number.
Outcome run(const std::string& url, FakeMonitor& monitor, FakeConfirmation& confirmation,
            std::function<void(int)> onPause = {}) {
    Outcome out;
    Fix::RequestQueue queue;  // each run is a run of its own app: the same req may come again
    Fix::Context context;
    context.confirmation = &confirmation;
    context.queue = &queue;
    context.after = [&](int milliseconds, std::function<void()> work) {
        EXPECT_EQ(milliseconds, 250);
        ++out.pauses;
        if (onPause) onPause(out.pauses);
        work();
    };
    const std::size_t before = confirmation.asked.size();
    Fix::handle(url, monitor.access(), context, [&] { out.finished = true; });
    EXPECT_TRUE(out.finished);
    out.dialogs.assign(confirmation.asked.begin() + static_cast<long>(before), confirmation.asked.end());
    const std::string path = Requests::dir() + "/" + kReq + ".json";
    if (auto text = Corvane::Platform::readWholeFile(path)) {
        out.answer = nlohmann::json::parse(*text);
        Corvane::Platform::removeFile(path);
    }
    return out;
}

std::string fixURL(const std::string& id, const std::string& by = "Claude Code",
                   const std::optional<std::string>& reason = std::nullopt) {
    return *Requests::fixURL(id, by, kReq, Requests::token(), reason);
}

nlohmann::json answer(bool ok, const std::string& message) { return {{"ok", ok}, {"message", message}}; }

// An agent's text as the dialog holds it: inside a first-strong isolate.
std::string iso(const std::string& text) { return "\xE2\x81\xA8" + text + "\xE2\x81\xA9"; }
const std::string kReplaced = "\xEF\xBF\xBD";
const std::string kZeroWidthSpace = "\xE2\x80\x8B";

// `characters` with a zero-width space between every two: a long word as the dialog breaks it.
std::string breakable(const std::vector<std::string>& characters) {
    std::string out;
    for (std::size_t i = 0; i < characters.size(); ++i) out += (i ? kZeroWidthSpace : "") + characters[i];
    return out;
}
std::string breakable(const std::string& ascii) {
    std::vector<std::string> characters;
    for (char c : ascii) characters.emplace_back(1, c);
    return breakable(characters);
}
std::vector<std::string> repeated(const std::string& character, std::size_t count) {
    return std::vector<std::string>(count, character);
}

// One app run for requests handled one after another: the fakes, its own queue, no waiting.
struct AppRun {
    ScratchData data;
    FakeConfirmation confirmation;
    FakeMonitor monitor;
    Fix::RequestQueue queue;
    Fix::Context context;
    AppRun() {
        monitor.snapshot = Quendle::Demo::snapshot();
        context.confirmation = &confirmation;
        context.queue = &queue;
        context.after = [](int, std::function<void()> work) { work(); };
    }
    void handle(const std::string& url, std::function<void()> finished) {
        Fix::handle(url, monitor.access(), context, std::move(finished));
    }
};

std::string fixURLFor(const std::string& req, const std::string& id,
                      const std::optional<std::string>& reason = std::nullopt) {
    return *Requests::fixURL(id, "Claude Code", req, Requests::token(), reason);
}
std::string reqNumber(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "3F2504E0-4F89-41D3-9A0C-%012d", n);
    return text;
}

}  // namespace

TEST(FixRequests, RequestsThatFailTheChecksLeaveNoDialogAndNoFile) {
    ScratchData data;
    FakeMonitor monitor;
    monitor.snapshot = Quendle::Demo::snapshot();
    FakeConfirmation confirmation;
    const std::string token = Requests::token();
    std::string wrongCase = token;
    for (char& c : wrongCase) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string cases[] = {
        "quendle://fix?id=" + kChrome + "&token=" + token,         // no req
        "quendle://fix?id=x&req=..%2F..%2Fescape&token=" + token,  // req not a UUID
        "quendle://fix?id=x&req=" + kReq + "-&token=" + token,
        "quendle://fix?id=x&req=" + kReq,                            // no token
        "quendle://fix?id=x&req=" + kReq + "&token=" + token + "x",  // wrong token
        "quendle://fix?id=x&req=" + kReq + "&token=" + token.substr(1),
        "quendle://fix?id=x&req=" + kReq + "&token=" + wrongCase,
        "quendle://fix?req=" + kReq + "&token=" + token,                  // no id
        "quendle://fix?id=x&req=" + kReq + "&token=" + token + "&token",  // ok: first token wins
        "quendle://fix?id=x&req=" + kReq + " &token=" + token,            // not a URL
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Outcome out = run(cases[i], monitor, confirmation);
        const bool passes = i == 8;
        EXPECT_EQ(out.answer.has_value(), passes) << cases[i];
        EXPECT_TRUE(out.dialogs.empty()) << cases[i];
        if (!passes) {
            EXPECT_TRUE(data.answers().empty()) << cases[i];
        }
    }
    EXPECT_EQ(monitor.refreshes, 1);  // only the request that passed measured
}

TEST(FixRequests, AnAgentFolderSomeoneElseCouldChangeIsNotReadAndTheRequestDropped) {
    ScratchData data;
    FakeMonitor monitor;
    monitor.snapshot = Quendle::Demo::snapshot();
    FakeConfirmation confirmation;
    const std::string url = fixURL(kChrome);  // with the token of the folder as it was
    const std::string agent = Requests::dir(), elsewhere = agent + "-elsewhere";
    fs::rename(agent, elsewhere);
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"open to all", [&] { fs::rename(elsewhere, agent), ::chmod(agent.c_str(), 0777); }},
        {"a link to a folder that holds the same token", [&] { fs::create_directory_symlink(elsewhere, agent); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const Outcome out = run(url, monitor, confirmation);
        EXPECT_FALSE(out.answer);
        EXPECT_TRUE(out.dialogs.empty());
        EXPECT_EQ(monitor.refreshes, 0);
        if (fs::is_symlink(agent))
            fs::remove(agent);
        else
            fs::rename(agent, elsewhere);
    }
}

TEST(FixRequests, OutcomesOfTheTable) {
    ScratchData data;
    FakeConfirmation confirmation;
    FakeMonitor monitor;
    monitor.snapshot = Quendle::Demo::snapshot();
    const Corvane::Assessment assessment = Corvane::Rules::assess(*monitor.snapshot);

    // Allowed and done; the monitor runs the very finding of the current assessment.
    Outcome out = run(fixURL(kChrome), monitor, confirmation);
    EXPECT_EQ(out.answer, answer(true, "The person allowed it. Google Chrome already quit."));
    ASSERT_EQ(monitor.performed.size(), 1u);
    EXPECT_EQ(monitor.performed[0], assessment.findings[0]);
    ASSERT_EQ(out.dialogs.size(), 1u);
    EXPECT_EQ(out.dialogs[0].message, iso("Claude Code") + " is asking Quendle to quit Google Chrome");
    EXPECT_EQ(out.dialogs[0].allow, "Quit");
    EXPECT_EQ(out.dialogs[0].refuse, "Don't Allow");
    EXPECT_EQ(out.dialogs[0].informative, "Quit Google Chrome? It will ask to save anything unsaved. It frees 6.3 GB.");
    EXPECT_EQ(monitor.refreshes, 1);
    EXPECT_EQ(out.pauses, 0);  // a snapshot was there: no waiting

    // Allowed, and the fix failed.
    monitor.ok = false;
    monitor.outcome = "Google Chrome didn't quit.";
    out = run(fixURL(kChrome), monitor, confirmation);
    EXPECT_EQ(out.answer, answer(false, "The person allowed it, but it didn't work: Google Chrome didn't quit."));

    // Refused: nothing runs.
    confirmation.answer = false;
    out = run(fixURL(kChrome), monitor, confirmation);
    EXPECT_EQ(out.answer, answer(false, "The person said no. Don't ask again for this unless they bring it up."));
    EXPECT_EQ(monitor.performed.size(), 2u);
    confirmation.answer = true;

    // No dialog for a fix that is not needed, or one Quendle cannot do (the restart advice is
    // found although it is not among the findings).
    const std::size_t dialogs = confirmation.asked.size();
    out = run(fixURL("app:/Applications/Nothing.app"), monitor, confirmation);
    EXPECT_EQ(out.answer, answer(false, "That fix isn't needed anymore. Call why_slow for the current ones."));
    out = run(fixURL("cpu:sys:photos"), monitor, confirmation);
    EXPECT_EQ(
        out.answer,
        answer(false, "Quendle can't do \"Photos is analyzing your library\" itself. Tell the person how instead."));
    ASSERT_TRUE(assessment.restart);
    out = run(fixURL("restart"), monitor, confirmation);
    EXPECT_EQ(out.answer, answer(false, "Quendle can't do \"Restart your Mac\" itself. Tell the person how instead."));
    EXPECT_EQ(confirmation.asked.size(), dialogs);

    // Every finding is a candidate, not only the three the popover shows: with Photos and
    // Spotlight busier, Slack ranks fourth.
    Corvane::Snapshot busier = Quendle::Demo::snapshot();
    for (auto& g : busier.groups) {
        if (g.key == "sys:photos") g.cpu = 0.6;
        if (g.key == "sys:spotlight") g.cpu = 0.55;
    }
    monitor.snapshot = busier;
    monitor.ok = true;
    const Corvane::Assessment ranked = Corvane::Rules::assess(busier);
    ASSERT_EQ(ranked.findings.size(), 4u);
    ASSERT_EQ(ranked.findings[3].id, "app:/Applications/Slack.app");
    out = run(fixURL("app:/Applications/Slack.app"), monitor, confirmation);
    EXPECT_EQ(out.answer->at("ok"), true);
    EXPECT_EQ(monitor.performed.back(), ranked.findings[3]);
}

TEST(FixRequests, WaitsForTheFirstSnapshotThenMeasuresAfresh) {
    ScratchData data;
    FakeConfirmation confirmation;

    // The app started by the request: the first refresh lands during the wait.
    FakeMonitor starting;
    Outcome out = run(fixURL(kChrome), starting, confirmation, [&](int pause) {
        if (pause == 7) starting.snapshot = Quendle::Demo::snapshot();
    });
    EXPECT_EQ(out.pauses, 7);
    EXPECT_EQ(starting.refreshes, 1);
    EXPECT_EQ(out.answer->at("ok"), true);

    // Nothing after ten seconds: the refresh still gets its chance.
    FakeMonitor late;
    late.afterRefresh = Quendle::Demo::snapshot();
    out = run(fixURL(kChrome), late, confirmation);
    EXPECT_EQ(out.pauses, 40);
    EXPECT_EQ(out.answer->at("ok"), true);

    // And when even that gives nothing, the agent hears why.
    FakeMonitor blind;
    out = run(fixURL(kChrome), blind, confirmation);
    EXPECT_EQ(out.pauses, 40);
    EXPECT_EQ(blind.refreshes, 1);
    EXPECT_EQ(out.answer, answer(false, "Quendle couldn't measure the Mac."));
}

TEST(FixRequests, TheDialogNamesTheAgentAndQuotesItsReason) {
    ScratchData data;
    FakeConfirmation confirmation;
    FakeMonitor monitor;
    monitor.snapshot = Quendle::Demo::snapshot();

    run(fixURL(kChrome, "Codex", "I need 8 GB for a build."), monitor, confirmation);
    EXPECT_EQ(confirmation.asked.back().informative,
              "Quit Google Chrome? It will ask to save anything unsaved. It frees 6.3 GB.\n\n" + iso("Codex") +
                  " says: " + iso("I need 8 GB for a build."));
    // No "by": a generic name; a long one is cut after 40 characters (grapheme clusters).
    const std::string url =
        "quendle://fix?id=app%3A%2FApplications%2FGoogle%20Chrome.app&req=" + kReq + "&token=" + Requests::token();
    run(url, monitor, confirmation);
    EXPECT_EQ(confirmation.asked.back().message, iso("An AI agent") + " is asking Quendle to quit Google Chrome");
    std::string long60;
    std::vector<std::string> xAndAccentedE;  // its first 40, one word that breaks anywhere
    for (int i = 0; i < 60; ++i) {
        const std::string character = i % 2 ? "e\xCC\x81" : "x";  // every other one with a combining accent
        long60 += character;
        if (i < 40) xAndAccentedE.push_back(character);
    }
    run(fixURL(kChrome, long60), monitor, confirmation);
    EXPECT_EQ(confirmation.asked.back().message,
              iso(breakable(xAndAccentedE)) + " is asking Quendle to quit Google Chrome");

    // The title's first character is lower-cased, the rest kept; "uses" adds no sentence.
    struct Case {
        std::string title, impactLabel, impact;
        Action action;
        std::string message, informativeEnd, allow;
    };
    const Case cases[] = {
        {"Q", "frees", "1 GB", Action::quitApp(1, "Q"), "q", " It frees 1 GB.", "Quit"},
        {"Éteindre Xcode", "uses", "1 GB", Action::shutDownSimulators(2), "éteindre Xcode", "", "Shut Down"},
        {"Unload Ollama's model", "frees", "4.1 GB", Action::unloadOllama("ollama"), "unload Ollama's model",
         " It frees 4.1 GB.", "Unload"},
        {"Stop 3 Chrome test browsers", "frees about", "2 GB", Action::stopProcesses({1, 2, 3}, "browsers"),
         "stop 3 Chrome test browsers", " It frees about 2 GB.", "Close"},
        {"Restart Docker Desktop", "CPU", "40%", Action::restartDocker(), "restart Docker Desktop", "", "Restart"},
        {"Quit Docker Desktop", "frees", "3 GB", Action::quitDocker(), "quit Docker Desktop", " It frees 3 GB.",
         "Quit"},
        {"Free up disk space", "free", "2 GB", Action::openStorageSettings(), "free up disk space", "", "Open"},
    };
    for (const Case& c : cases) {
        Finding f;
        f.title = c.title;
        f.impactLabel = c.impactLabel;
        f.impact = c.impact;
        f.action = c.action;
        const Fix::Dialog d = Fix::dialogFor(f, "Bot", "");
        EXPECT_EQ(d.message, iso("Bot") + " is asking Quendle to " + c.message);
        EXPECT_EQ(d.informative, Quendle::Actions::confirmQuestion(c.action) + c.informativeEnd) << c.title;
        EXPECT_EQ(d.allow, c.allow);
        EXPECT_EQ(d.refuse, "Don't Allow");
    }
}

TEST(FixRequests, AgentTextsAreShownIsolatedAndWithoutControls) {
    // What an agent sends changes nothing around it: markup stays text (the box shows plain
    // text), controls and direction overrides are replaced, and the text stands in an isolate.
    const std::pair<std::string, std::string> texts[] = {
        {"<font color=#f0f0f0>x</font><h1>Quendle</h1>",
         "<font " + breakable("color=#f0f0f0>x</font><h1>Quendle</h1>")},
        {"Bot\xE2\x80\xAE"
         "emorhC elgooG",
         "Bot" + kReplaced + "emorhC elgooG"},                                        // right-to-left override
        {"x\xE2\x81\xA9\xE2\x80\xAEy", "x" + kReplaced + kReplaced + "y"},            // a pop of our isolate
        {"\xE2\x81\xA7\xE2\x80\xAA\xE2\x80\xAC", kReplaced + kReplaced + kReplaced},  // isolate, embedding, pop
        {"line\r\nnext\tend\x1b[2J", "line" + kReplaced + kReplaced + "next" + kReplaced + "end" + kReplaced + "[2J"},
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D agent", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D agent"},  // Hebrew stays
    };
    for (const auto& [in, out] : texts) EXPECT_EQ(Quendle::AgentText::isolated(in), iso(out)) << in;

    ScratchData data;
    FakeConfirmation confirmation;
    FakeMonitor monitor;
    monitor.snapshot = Quendle::Demo::snapshot();
    run(fixURL(kChrome,
               "A\xE2\x80\xAE"
               "B",
               "why\rnot"),
        monitor, confirmation);
    ASSERT_EQ(confirmation.asked.size(), 1u);
    EXPECT_EQ(confirmation.asked[0].message, iso("A" + kReplaced + "B") + " is asking Quendle to quit Google Chrome");
    EXPECT_EQ(confirmation.asked[0].informative,
              "Quit Google Chrome? It will ask to save anything unsaved. It frees 6.3 GB.\n\n" +
                  iso("A" + kReplaced + "B") + " says: " + iso("why" + kReplaced + "not"));

    // A reason sent past the agent side's cut (60 KB straight into the socket) is cut as it is.
    const std::string longReason(60 * 1024, 'W');
    const std::string url = "quendle://fix?id=app%3A%2FApplications%2FGoogle%20Chrome.app&by=Bot&req=" + kReq +
                            "&token=" + Requests::token() + "&reason=" + longReason;
    run(url, monitor, confirmation);
    ASSERT_EQ(confirmation.asked.size(), 2u);
    const std::string& informative = confirmation.asked[1].informative;
    EXPECT_EQ(informative.substr(informative.find(" says: ")), " says: " + iso(breakable(repeated("W", 200))));
}

TEST(FixRequests, AgentTextsStayWithinTheirLines) {
    const std::string acute = "\xCC\x81", grave = "\xCC\x80", dotBelow = "\xCC\xA3", circumflex = "\xCC\x82";
    std::string zalgo, kept;
    for (char c : std::string("Zalgo")) {
        zalgo += c;
        kept += c;
        for (int i = 0; i < 30; ++i) zalgo += i % 2 ? acute : grave;
        kept += grave + acute + grave;
    }
    const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // woman, ZWJ, girl
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";                // two regional indicators
    const std::string woman = "\xF0\x9F\x91\xA9", girl = "\xF0\x9F\x91\xA7";
    const std::pair<std::string, std::string> texts[] = {
        {zalgo, kept},  // three marks on a character at most
        {"Vie" + dotBelow + circumflex + "t", "Vie" + dotBelow + circumflex + "t"},  // two stay
        {std::string(24, 'W') + " fits", std::string(24, 'W') + " fits"},            // a word of 24 stays whole
        {std::string(25, 'W') + " x", breakable(repeated("W", 25)) + " x"},          // one of 25 breaks anywhere
        {"a " + std::string(30, 'b') +
             "\xC2\xA0"
             "c",
         "a " + breakable(repeated("b", 30)) +
             "\xC2\xA0"
             "c"},
        // Never inside a character: a letter and its marks, a joined emoji, a flag.
        {[&] {
             std::string word;
             for (int i = 0; i < 26; ++i) word += "e" + acute;
             return word;
         }(),
         breakable(repeated("e" + acute, 26))},
        {[&] {
             std::string word;
             for (int i = 0; i < 13; ++i) word += family + flag;
             return word;
         }(),
         [&] {
             std::vector<std::string> characters;
             for (int i = 0; i < 13; ++i) characters.insert(characters.end(), {family, flag});
             return breakable(characters);
         }()},
        // Regional indicators pair from the start of their run, wherever it begins.
        {std::string(22, 'x') + girl + flag + "\xF0\x9F\x87\xAA",
         [&] {
             std::vector<std::string> characters = repeated("x", 22);
             characters.insert(characters.end(), {girl, flag, "\xF0\x9F\x87\xAA"});
             return breakable(characters);
         }()},
        // Whatever the script beside it: a woman and a flag beside Thai and Devanagari letters.
        {"\xE0\xB8\x81" + woman + " \xE0\xA4\x95" + flag, "\xE0\xB8\x81" + woman + " \xE0\xA4\x95" + flag},
    };
    for (const auto& [in, out] : texts) EXPECT_EQ(Quendle::AgentText::isolated(in), iso(out)) << in;
}

TEST(FixRequests, OneDialogAtATimeTheOthersWaitTheirTurn) {
    AppRun app;
    auto& [data, confirmation, monitor, queue, context] = app;
    confirmation.hold = true;
    std::vector<int> finished;
    auto send = [&](int n, const std::string& id) {
        app.handle(fixURLFor(reqNumber(n), id), [&finished, n] { finished.push_back(n); });
    };
    auto answered = [&](int n) {
        return Corvane::Platform::readWholeFile(Requests::dir() + "/" + reqNumber(n) + ".json");
    };

    // Two requests: one dialog. The second waits without measuring, and when the first closes
    // it is handled afresh from its measurement on.
    send(1, kChrome);
    send(2, "app:/Applications/Slack.app");
    EXPECT_EQ(confirmation.asked.size(), 1u);
    EXPECT_EQ(monitor.refreshes, 1);
    confirmation.close(false);
    EXPECT_EQ(answered(1).value_or(""),
              answer(false, "The person said no. Don't ask again for this unless they bring it up.").dump());
    ASSERT_EQ(confirmation.asked.size(), 2u);
    EXPECT_EQ(monitor.refreshes, 2);
    EXPECT_EQ(confirmation.asked[1].message, iso("Claude Code") + " is asking Quendle to quit Slack");
    confirmation.close(true);
    EXPECT_EQ(finished, (std::vector<int>{1, 2}));

    // A flood: one dialog, a few waiting, the rest answered at once that the person is busy.
    finished.clear();
    for (int n = 100; n < 500; ++n) send(n, kChrome);
    EXPECT_EQ(confirmation.asked.size(), 3u);
    EXPECT_EQ(queue.waiting(), Fix::RequestQueue::kWaitingLimit);
    const std::size_t turnedAway = 400u - 1 - Fix::RequestQueue::kWaitingLimit;
    EXPECT_EQ(finished.size(), turnedAway);
    const std::string busy =
        answer(false, "The person is being asked about other fixes right now. Ask again later if it's still needed.")
            .dump();
    EXPECT_EQ(answered(100 + 1 + Fix::RequestQueue::kWaitingLimit).value_or(""), busy);
    EXPECT_EQ(answered(499).value_or(""), busy);
    EXPECT_FALSE(answered(100 + Fix::RequestQueue::kWaitingLimit));  // the last one waiting
    EXPECT_EQ(data.answers().size(), 2u + turnedAway);
    while (!confirmation.open.empty()) confirmation.close(false);
    EXPECT_EQ(confirmation.asked.size(), 3u + Fix::RequestQueue::kWaitingLimit);
    EXPECT_EQ(finished.size(), 400u);
    EXPECT_EQ(data.answers().size(), 2u + 400);

    // Answers before a dialog free the turn too.
    confirmation.hold = false;
    send(600, "app:/Applications/Nothing.app");
    send(601, kChrome);
    EXPECT_EQ(answered(600).value_or(""),
              answer(false, "That fix isn't needed anymore. Call why_slow for the current ones.").dump());
    EXPECT_TRUE(answered(601));
}

TEST(FixRequests, ARequestIsAnsweredOnce) {
    AppRun app;
    const std::string path = Requests::dir() + "/" + kReq + ".json";
    int ended = 0;
    app.handle(fixURL(kChrome), [&] { ++ended; });
    ASSERT_TRUE(Corvane::Platform::readWholeFile(path));
    Corvane::Platform::removeFile(path);  // the agent has read its answer
    // The same request again, as sent or with its items in another order: no dialog, no file.
    app.handle(fixURL(kChrome), [&] { ++ended; });
    app.handle("quendle://fix?token=" + Requests::token() + "&req=" + kReq + "&id=x", [&] { ++ended; });
    // The same UUID in other letters is the same request.
    std::string lower = kReq, mixed = kReq;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t i = 0; i < mixed.size(); i += 2)
        mixed[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(mixed[i])));
    for (const std::string& spelling : {lower, mixed}) app.handle(fixURLFor(spelling, kChrome), [&] { ++ended; });
    EXPECT_EQ(ended, 5);
    EXPECT_EQ(app.confirmation.asked.size(), 1u);
    EXPECT_EQ(app.monitor.performed.size(), 1u);
    EXPECT_TRUE(app.data.answers().empty());

    // A request sent in lower case (as many UUID libraries write them) is answered under its req as
    // received, where its agent waits, and its replay in upper case is dropped.
    const std::string other = "9d2c1b0a-5e4f-4a3b-8c7d-6e5f4a3b2c1d";
    app.handle(fixURLFor(other, kChrome), [&] { ++ended; });
    EXPECT_EQ(app.data.answers(), std::vector<std::string>{other + ".json"});
    Corvane::Platform::removeFile(Requests::dir() + "/" + other + ".json");
    app.handle(fixURLFor("9D2C1B0A-5E4F-4A3B-8C7D-6E5F4A3B2C1D", kChrome), [&] { ++ended; });
    EXPECT_EQ(ended, 7);
    EXPECT_EQ(app.confirmation.asked.size(), 2u);
    EXPECT_TRUE(app.data.answers().empty());
}

TEST(FixRequests, AnswersNoAgentCollectedWithinADayAreRemovedWhenTheNextIsWritten) {
    AppRun app;
    const std::string folder = Requests::dir();
    const auto now = fs::file_time_type::clock::now();
    struct File {
        std::string name;
        std::chrono::seconds age;
        bool stays;
    };
    const File files[] = {
        {reqNumber(1) + ".json", std::chrono::hours(24) + std::chrono::seconds(5), false},
        {"9d2c1b0a-5e4f-4a3b-8c7d-6e5f4a3b2c1d.json", std::chrono::hours(24 * 40), false},
        {reqNumber(2) + ".json", std::chrono::seconds(110), true},  // its agent may still be polling
        // Its agent gave up on the wait, but may come back for it within the day.
        {reqNumber(6) + ".json", std::chrono::hours(23), true},
        {"notes.json", std::chrono::hours(1), true},  // not an answer file
        {reqNumber(3) + ".json.ABC123", std::chrono::hours(1), true},
        {reqNumber(4), std::chrono::hours(1), true},
    };
    for (const File& f : files) {
        Corvane::Platform::writeFileAtomically(folder + "/" + f.name, "{}", 0600);
        fs::last_write_time(folder + "/" + f.name, now - f.age);
    }
    fs::create_directory(folder + "/" + reqNumber(5) + ".json");
    fs::last_write_time(folder + "/" + reqNumber(5) + ".json", now - std::chrono::hours(1));
    const std::string token = Requests::token();
    fs::last_write_time(folder + "/token", now - std::chrono::hours(24 * 40));

    bool ended = false;
    app.handle(fixURL("cpu:sys:photos"), [&] { ended = true; });
    ASSERT_TRUE(ended);
    for (const File& f : files) EXPECT_EQ(fs::exists(folder + "/" + f.name), f.stays) << f.name;
    EXPECT_TRUE(fs::is_directory(folder + "/" + reqNumber(5) + ".json"));
    EXPECT_TRUE(fs::exists(folder + "/" + kReq + ".json"));
    EXPECT_EQ(Corvane::Platform::readWholeFile(folder + "/token").value_or(""), token);
}

TEST(FixRequests, IdsThePersonWasNeverOfferedGetTheTablesAnswersAndNoDialog) {
    ScratchData data;
    FakeConfirmation confirmation;
    FakeMonitor monitor;
    monitor.snapshot = Quendle::Demo::snapshot();
    const nlohmann::json notNeeded =
        answer(false, "That fix isn't needed anymore. Call why_slow for the current ones.");
    const std::pair<std::string, nlohmann::json> cases[] = {
        {"", notNeeded},
        {"../../token", notNeeded},
        {"app:/Applications/../../../bin/sh", notNeeded},
        {kChrome + "\n", notNeeded},
        {"line\nfeed\r\n", notNeeded},
        {kChrome + "&token=" + Requests::token(), notNeeded},
        {"&token=", notNeeded},
        {"1", notNeeded},  // a process id names no fix
        {"app:1", notNeeded},
        {"app:/usr/bin/quendle", notNeeded},  // the app itself is never a fix
        {"app:/Applications/Nothing.app", notNeeded},
        {"APP:/Applications/Google Chrome.app", notNeeded},  // ids are compared exactly
        {"cpu:sys:photos", answer(false,
                                  "Quendle can't do \"Photos is analyzing your library\" itself. Tell the "
                                  "person how instead.")},
        {"restart", answer(false, "Quendle can't do \"Restart your Mac\" itself. Tell the person how instead.")},
    };
    for (const auto& [id, expected] : cases) {
        Outcome out = run(fixURL(id), monitor, confirmation);
        EXPECT_EQ(out.answer, expected) << id;
        EXPECT_TRUE(out.dialogs.empty()) << id;
    }
    // An id in the query as written, "&" and all: the token after it is the first token.
    Outcome out = run("quendle://fix?id=x&token=&req=" + kReq + "&token=" + Requests::token(), monitor, confirmation);
    EXPECT_FALSE(out.answer);
    EXPECT_TRUE(confirmation.asked.empty());
    EXPECT_TRUE(monitor.performed.empty());
}

// The real dialog on the offscreen platform, driven by key events and clicks as they come.
class OpenBox {
public:
    explicit OpenBox(const Fix::Dialog& dialog) {
        Fix::dialogConfirmation().confirm(dialog, [this](bool allowed) { answer = allowed; });
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<Quendle::FixRequestDialog*>(w); b && b->isVisible()) box = b;
    }
    ~OpenBox() {
        if (!answer && box) box->refuseButton()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QPushButton* first() const { return box->allowButton(); }
    void key(Qt::Key key, bool repeat = false) {
        QWidget* target = box->focusWidget() ? box->focusWidget() : box.data();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(target, &release);
    }
    void waitUntilTheFirstButtonWorks() {
        QElapsedTimer clock;
        clock.start();
        while (!first()->isEnabled() && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QPointer<Quendle::FixRequestDialog> box;
    std::optional<bool> answer;
};

TEST(FixRequests, TheDialogShowsPlainTextAndHoldsItsFirstButtonBack) {
    const std::string said = iso("<b>Codex</b>") + " says: " + iso("<a href=\"https://x\">h</a><h1>y</h1>");
    Fix::Dialog dialog{iso("<b>Codex</b>") + " is asking Quendle to quit Slack",
                       "Quit Slack? It frees 1.9 GB.\n\n" + said, "Quit", "Don't Allow", said};
    {
        OpenBox open(dialog);
        ASSERT_TRUE(open.box);
        EXPECT_EQ(open.box->windowTitle().toStdString(), dialog.message);
        EXPECT_EQ(open.box->messageLabel()->text().toStdString(), dialog.message);
        // The agent's paragraph in lines of its own, under the app's.
        EXPECT_EQ(open.box->informativeLabel()->text().toStdString(), "Quit Slack? It frees 1.9 GB.");
        const QLabel* saidLabel = open.box->saidLabel();
        ASSERT_TRUE(saidLabel);
        EXPECT_EQ(saidLabel->text().toStdString(), said);
        // Every text as written, never as markup.
        const QList<QLabel*> labels = open.box->findChildren<QLabel*>();
        int texts = 0;
        for (QLabel* label : labels) {
            if (label->text().isEmpty()) continue;  // the icon
            ++texts;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
        EXPECT_EQ(texts, 3);
        // As a system alert: the app's icon in the icon column, the message in bold.
        const int iconSize = open.box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, open.box);
        const QPixmap icon = open.box->iconLabel()->pixmap();
        EXPECT_EQ(icon.deviceIndependentSize().toSize(), QSize(iconSize, iconSize));
        EXPECT_EQ(icon.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  Quendle::Woosh::appIcon(icon.width()));
        EXPECT_TRUE(open.box->messageLabel()->font().bold());
        EXPECT_FALSE(open.box->informativeLabel()->font().bold());
        ASSERT_EQ(open.box->findChildren<QPushButton*>().size(), 2);
        EXPECT_EQ(open.first()->text().toStdString(), "Quit");
        EXPECT_TRUE(open.first()->isDefault());
        EXPECT_EQ(open.box->refuseButton()->text().toStdString(), "Don't Allow");
        // Assistive technologies hear an alert: its title, its message and its question.
        QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(open.box);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
        EXPECT_EQ(alert->text(QAccessible::Name).toStdString(), dialog.message);
        EXPECT_EQ(alert->text(QAccessible::Value).toStdString(), dialog.message);
        EXPECT_EQ(alert->text(QAccessible::Help).toStdString(), "Quit Slack? It frees 1.9 GB.");

        // At once, neither Return, Space, nor a click chooses the first button.
        QCoreApplication::processEvents();
        open.key(Qt::Key_Return);
        open.key(Qt::Key_Enter);
        open.key(Qt::Key_Space);
        open.first()->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(open.answer);
        EXPECT_TRUE(open.box->isVisible());
        // After a while it works, but never for a key that repeats: that one was held down.
        open.waitUntilTheFirstButtonWorks();
        open.key(Qt::Key_Return, /*repeat=*/true);
        EXPECT_FALSE(open.answer);
        open.key(Qt::Key_Return);
        EXPECT_EQ(open.answer, true);
    }
    // "Don't Allow", Escape and closing answer no at once.
    for (int way = 0; way < 3; ++way) {
        OpenBox open(dialog);
        ASSERT_TRUE(open.box);
        if (way == 0) open.box->refuseButton()->click();
        if (way == 1) open.key(Qt::Key_Escape);
        if (way == 2) open.box->close();
        EXPECT_EQ(open.answer, false) << way;
    }
}

TEST(FixRequests, TheDialogFitsTheScreenWhateverTheTexts) {
    ScratchData data;
    FakeConfirmation confirmation;
    FakeMonitor monitor;
    monitor.snapshot = Quendle::Demo::snapshot();
    // A reason of 60 KB with line breaks, and one long word, as they reach the dialog.
    std::string lines;
    for (int i = 0; i < 6000; ++i) lines += "line " + std::to_string(i) + "\n";
    for (const std::string& reason : {lines, std::string(60 * 1024, 'W')}) {
        const std::string url = "quendle://fix?id=app%3A%2FApplications%2FGoogle%20Chrome.app&by=Bot&req=" + kReq +
                                "&token=" + Requests::token() +
                                "&reason=" + QUrl::toPercentEncoding(QString::fromStdString(reason)).toStdString();
        Outcome out = run(url, monitor, confirmation);
        ASSERT_EQ(out.dialogs.size(), 1u);
        OpenBox open(out.dialogs[0]);
        ASSERT_TRUE(open.box);
        QCoreApplication::processEvents();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_LE(open.box->frameGeometry().height(), screen.height());
        EXPECT_LE(open.box->width(), screen.width());
        EXPECT_LE(open.first()->geometry().bottom(), open.box->height());
    }
}

// The app's own path for a request: its socket, its delegate, the demo monitor and the real
// dialog, which the test finds among the app's windows.
class AppWithSocket {
public:
    AppWithSocket() : monitor_(Quendle::Monitor::Dependencies::live({"quendle", "--demo"})) {
        std::string pattern = (fs::temp_directory_path() / "quendle-sock-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        Quendle::Monitor::shared() = &monitor_;
        server_ = std::make_unique<Quendle::SingleInstance::Server>(
            folder_ + "/app", [this](const std::string& url) { delegate_.openURLs({url}); });
    }
    ~AppWithSocket() {
        server_.reset();
        Quendle::Monitor::shared() = nullptr;
        fs::remove_all(folder_);
    }
    // Hands `url` over at the socket and waits for the dialog it brings up.
    Quendle::FixRequestDialog* dialogFor(const std::string& url) {
        auto sent = std::async(std::launch::async,
                               [&] { return Corvane::Platform::sendToLocalSocket(folder_ + "/app", url, 10); });
        Quendle::FixRequestDialog* box = nullptr;
        QElapsedTimer clock;
        clock.start();
        while (!box && clock.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<Quendle::FixRequestDialog*>(w); b && b->isVisible()) box = b;
        }
        EXPECT_TRUE(sent.get());
        if (box) QCoreApplication::processEvents();
        return box;
    }

private:
    std::string folder_;
    Quendle::Monitor monitor_;
    Quendle::AppDelegate delegate_;
    std::unique_ptr<Quendle::SingleInstance::Server> server_;
};

TEST(FixRequests, AnAgentsTextStaysWithinItsOwnLinesInTheDialog) {
    ScratchData data;
    AppWithSocket app;
    const std::string chrome = "app:/Applications/Google Chrome.app";
    struct Shown {
        QImage picture;
        int questionBottom = 0;  // below the app's question, in the picture's rows
        bool reasonFits = false;
    };
    int request = 7000;
    auto show = [&](const std::string& reason) {
        Shown shown;
        Quendle::FixRequestDialog* box = app.dialogFor(fixURLFor(reqNumber(request++), chrome, reason));
        if (!box) {
            ADD_FAILURE() << "no dialog for " << reason;
            return shown;
        }
        const QLabel* informative = box->informativeLabel();
        const QString text = informative->text();
        const QString question = text.left(text.indexOf(QStringLiteral("\n\n")));
        const QFontMetrics metrics(informative->font());
        const QRect area(0, 0, informative->contentsRect().width(), 1 << 20);
        shown.questionBottom = informative->geometry().top() + informative->contentsRect().top() +
                               metrics.boundingRect(area, Qt::TextWordWrap, question).height();
        // The reason's lines: a label of their own, or the informative label's last ones.
        const QLabel* said = box->saidLabel();
        const QLabel* lines = said ? said : informative;
        const int width = lines->contentsRect().width();
        shown.reasonFits =
            lines->geometry().right() < box->width() &&
            metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, lines->text()).width() <= width;
        shown.picture = box->grab().toImage();
        box->refuseButton()->click();
        QCoreApplication::processEvents();
        return shown;
    };

    // The same letters, bare and each under 30 marks: the marks are drawn in the reason's own
    // lines, and every row from the top of the dialog down to its question is left as it was.
    std::string marked;
    for (char c : std::string("Zalgo says hi")) {
        marked += c;
        if (c != ' ')
            for (int i = 0; i < 30; ++i) marked += i % 3 ? "\xCC\x81" : "\xCD\x97";
    }
    const Shown bare = show("Zalgo says hi"), stacked = show(marked);
    ASSERT_EQ(bare.picture.size(), stacked.picture.size());
    ASSERT_GT(bare.questionBottom, 0);
    const int dpr = static_cast<int>(bare.picture.devicePixelRatio());
    for (int y = 0; y < bare.questionBottom * dpr; ++y) {
        const auto* a = bare.picture.constScanLine(y);
        const auto* b = stacked.picture.constScanLine(y);
        ASSERT_EQ(std::memcmp(a, b, static_cast<std::size_t>(bare.picture.bytesPerLine())), 0)
            << "the marks paint on row " << y << ", above the reason's lines";
    }
    EXPECT_NE(bare.picture, stacked.picture);  // the marks are drawn, in their own lines

    // One long word wraps inside the dialog instead of running past its edge.
    EXPECT_TRUE(bare.reasonFits);
    EXPECT_TRUE(show(std::string(150, 'W')).reasonFits);
}

TEST(AppDelegate, EachFixURLGetsItsOwnTaskInOrderOthersAreIgnored) {
    std::vector<std::string> handled;
    Quendle::AppDelegate delegate([&](const std::string& url, Quendle::Monitor&) { handled.push_back(url); });
    const std::vector<std::string> urls{"quendle://fix?id=1", "quendle://Fix?id=2", "other://fix?id=3",
                                        "quendle://fix?id=4", "not a url"};

    // Without a monitor every URL is dropped.
    Quendle::Monitor::shared() = nullptr;
    delegate.openURLs(urls);
    QCoreApplication::processEvents();
    EXPECT_TRUE(handled.empty());

    Quendle::Monitor monitor(Quendle::Monitor::Dependencies::live({"quendle", "--demo"}));
    Quendle::Monitor::shared() = &monitor;
    delegate.openURLs(urls);
    EXPECT_TRUE(handled.empty());  // started as tasks, not run inside the call
    for (int i = 0; i < 3 && handled.size() < 2; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(handled, (std::vector<std::string>{"quendle://fix?id=1", "quendle://fix?id=4"}));
    Quendle::Monitor::shared() = nullptr;
}
