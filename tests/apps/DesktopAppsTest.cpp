// Desktop applications from recorded trees: the entry index of a Debian desktop, the groups a
// recorded GNOME session's processes get, its running applications, and the pieces of the
// desktop-entry format.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "../sampler/FakeMachine.h"
#include "Corvane/Parse.h"
#include "Corvane/Sampler.h"
#include "Corvane/platform/Platform.h"
#include "Corvane/platform/linux/DesktopEntry.h"

using namespace Corvane;
using Platform::DesktopApps;

namespace {

// Folder order is precedence: the person's own folder comes first, so an entry there wins over one
// with the same id further down. The paths are as seen inside the machine; the tree they are
// looked up in is passed separately.
const std::vector<std::string> kFolders = {"/home/someone/.local/share/applications", "/usr/share/applications",
                                           "/var/lib/flatpak/exports/share/applications",
                                           "/var/lib/snapd/desktop/applications"};
// The recorded tree on disk. Tests that only read use it in place; tests that write must copy it
// into a TempTree first, or they would change the recording for the others.
const std::string kDesktop = std::string(QUENDLE_FIXTURES) + "/desktop-debian";

// One line of processes.txt, its columns in the order they are read.
struct Recorded {
    PID pid, ppid;
    std::uint32_t uid;
    std::string exe;
};

// Reads the process table, skipping blank lines and those starting with '#'. A file that cannot be
// opened gives an empty table rather than an error; the grouping test then fails at its first
// expected process.
std::vector<Recorded> recordedSession() {
    std::ifstream in(kDesktop + "/processes.txt");
    std::vector<Recorded> table;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.front() == '#') continue;
        std::istringstream fields(line);
        Recorded r;
        // Extraction stops at white space, so an executable's path in the recording must contain
        // no space.
        fields >> r.pid >> r.ppid >> r.uid >> r.exe;
        table.push_back(r);
    }
    return table;
}

// The desktop tree and the recorded session's processes in one machine.
struct RecordedMachine {
    FakeMachine m;
    RecordedMachine() {
        m.tree.copyFixture("desktop-debian");
        // The last three numbers are the same for every process, so only ids, parents, executables
        // and users can tell the groups apart.
        for (const auto& r : recordedSession()) m.add({r.pid, r.ppid, r.exe, 0, 100, 1024}, r.uid);
    }
};

}  // namespace

TEST(DesktopApps, IndexOfADebianDesktop) {
    // The empty language list makes the index use the untranslated names.
    DesktopApps apps(kFolders, kDesktop, {});
    // What one index entry must hold. The folder is empty where the program lies in a shared place
    // such as /usr/bin, and both program and folder are empty where the program is missing.
    struct Row {
        std::string id, entry, name, program, folder;
    };
    const std::vector<Row> expected = {
        // The user's hidden vlc.desktop shadows the system's; mimeapps.list is no entry.
        {"code", "/usr/share/applications/code.desktop", "Visual Studio Code", "/usr/share/code/code",
         "/usr/share/code"},
        {"firefox-esr", "/usr/share/applications/firefox-esr.desktop", "Firefox ESR",
         "/usr/lib/firefox-esr/firefox-esr", "/usr/lib/firefox-esr"},
        // The wrapper script's own folder, reached through /usr/bin/google-chrome-stable.
        {"google-chrome", "/usr/share/applications/google-chrome.desktop", "Google Chrome",
         "/opt/google/chrome/google-chrome", "/opt/google/chrome"},
        {"kde4-kwrite", "/usr/share/applications/kde4/kwrite.desktop", "KWrite", "/usr/bin/kwrite", ""},
        {"org.gnome.TextEditor", "/usr/share/applications/org.gnome.TextEditor.desktop", "Text Editor",
         "/usr/bin/gnome-text-editor", ""},
        // A relative link: /usr/bin/slack -> ../lib/slack/slack.
        {"slack", "/usr/share/applications/slack.desktop", "Slack", "/usr/lib/slack/slack", "/usr/lib/slack"},
        // Its program /usr/bin/zoom is not installed.
        {"zoom", "/usr/share/applications/zoom.desktop", "Zoom", "", ""},
        {"org.gnome.Calculator", "/var/lib/flatpak/exports/share/applications/org.gnome.Calculator.desktop",
         "Calculator", "/usr/bin/flatpak", ""},
        // env prefix removed; /snap/bin/spotify is a link to /usr/bin/snap.
        {"spotify_spotify", "/var/lib/snapd/desktop/applications/spotify_spotify.desktop", "Spotify", "/usr/bin/snap",
         ""},
    };
    // This must stop the test on a mismatch, as the loop indexes both lists by the same number.
    // Comparing by position also fixes the order: folders as in kFolders, then alphabetical by id
    // within each.
    ASSERT_EQ(apps.apps().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& app = apps.apps()[i];
        const auto& row = expected[i];
        EXPECT_EQ(app.id, row.id);
        EXPECT_EQ(app.entryPath, row.entry) << row.id;
        EXPECT_EQ(app.name, row.name) << row.id;
        EXPECT_EQ(app.program, row.program) << row.id;
        EXPECT_EQ(app.installFolder, row.folder) << row.id;
    }
    EXPECT_FALSE(apps.refresh()) << "nothing changed";
}

TEST(DesktopApps, WhoOwnsAnExecutable) {
    DesktopApps apps(kFolders, kDesktop, {});
    // Turns the null pointer for "no owner" into "-", so that both outcomes compare as strings.
    auto owner = [&](const std::string& path) {
        const auto* app = apps.owner(path);
        return app ? app->id : std::string("-");
    };
    // An app owns its program and, when it has an install folder, whatever lies below that folder.
    // So /opt/google/chrome/chrome belongs to google-chrome although the entry's program is the
    // wrapper script beside it. A path without a leading slash matches nothing.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/usr/lib/firefox-esr/firefox-esr", "firefox-esr"},
        {"/usr/lib/firefox-esr/glxtest", "firefox-esr"},
        {"/opt/google/chrome/chrome", "google-chrome"},
        {"/opt/google/chrome/nacl/nacl_helper", "google-chrome"},  // below the folder, too
        {"/opt/google/chromebook", "-"},                           // a name that merely starts alike
        {"/opt/google/other", "-"},
        {"/usr/bin/kwrite", "kde4-kwrite"},  // a program in a shared folder: only itself
        {"/usr/bin/kwrite2", "-"},
        {"/usr/bin/yes", "-"},
        {"/usr/bin/flatpak", "-"},  // a launcher names no app
        {"/usr/bin/snap", "-"},
        {"/usr/libexec/xdg-desktop-portal-gtk", "-"},  // NoDisplay
        {"/usr/bin/vlc", "-"},                         // hidden by the user's own entry
        {"/opt/zoom/zoom", "-"},                       // its entry's program is missing
        {"/usr/share/code/code", "code"},              // code-url-handler (NoDisplay) claims nothing
        {"usr/lib/slack/slack", "-"},
        {"", "-"},
    };
    for (const auto& [path, id] : cases) EXPECT_EQ(owner(path), id) << path;
}

TEST(DesktopApps, NamesInThePersonsLanguage) {
    // The languages go from specific to general, and the untranslated name is the last resort, as
    // for Swedish. The two Portuguese results differ in one capital letter, so a lookup by "pt"
    // alone could not satisfy both rows.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"de_DE", "de"}, "Texteditor"},      {{"pt_BR", "pt"}, "Editor de Texto"},
        {{"pt_PT", "pt"}, "Editor de texto"}, {{"fr_FR", "fr"}, "Éditeur de texte"},
        {{"sv_SE", "sv"}, "Text Editor"},     {{}, "Text Editor"},
    };
    for (const auto& [languages, name] : cases) {
        DesktopApps apps(kFolders, kDesktop, languages);
        const auto* app = apps.owner("/usr/bin/gnome-text-editor");
        ASSERT_TRUE(app);
        EXPECT_EQ(app->name, name) << languages.size();
        // A desktop action's localised name is not the app's.
        EXPECT_EQ(apps.owner("/usr/lib/firefox-esr/firefox-esr")->name, "Firefox ESR");
    }
}

TEST(DesktopApps, NamesBreakNoLine) {
    TempTree tree;
    // The doubled backslash puts the two characters \n into the file, which the entry format
    // decodes to a line break; the tab, the escape character and the invalid UTF-8 byte 0xff are
    // there as they are.
    tree.write("apps/evil.desktop",
               "[Desktop Entry]\nType=Application\nName=Evil\\nApp\t\x1b[2J\xff\nExec=/opt/evil/evil\n");
    tree.write("opt/evil/evil", "");
    DesktopApps apps({"/apps"}, tree.root(), {});
    ASSERT_EQ(apps.apps().size(), 1u);
    // Each unprintable character becomes one U+FFFD: the decoded line break, the tab, the escape
    // character and the stray byte make four. The printable "[2J" after the escape character
    // stays.
    EXPECT_EQ(apps.apps()[0].name, "Evil\uFFFDApp\uFFFD\uFFFD[2J\uFFFD");
}

// Links to folders that lead back up (six to "." and one to ".." below) find the same entries as
// the tree without them, each once; a folder that two links lead to is read once.
TEST(DesktopApps, FolderLinksThatLoopAddNothing) {
    // Joins id and path, so an entry found a second time by another route would show up as an
    // extra line. Sorting makes the comparison independent of reading order, and the copied
    // strings outlive the temporary index they come from.
    auto ids = [](const DesktopApps& apps) {
        std::vector<std::string> out;
        for (const auto& app : apps.apps()) out.push_back(app.id + " " + app.entryPath);
        std::sort(out.begin(), out.end());
        return out;
    };
    TempTree tree;
    // All three entries share this text and name a program that is not in the tree; entries are
    // listed all the same.
    const std::string entry = "[Desktop Entry]\nType=Application\nName=A\nExec=/opt/a/a\n";
    tree.write("share/applications/one.desktop", entry);
    tree.write("share/applications/kde4/two.desktop", entry);
    tree.write("elsewhere/three.desktop", entry);
    // A relative target counts from the link's own folder, so this leads from /share/applications
    // to /elsewhere. The entry keeps the path through the link, and the subfolder's name goes into
    // its id: more-three.
    tree.link("share/applications/more", "../../elsewhere");
    const std::vector<std::string> folders = {"/share/applications"};
    const auto plain = ids(DesktopApps(folders, tree.root(), {}));
    // The baseline must be right before the loops are added, otherwise two equally wrong lists
    // would compare as equal.
    ASSERT_EQ(plain, (std::vector<std::string>{"kde4-two /share/applications/kde4/two.desktop",
                                               "more-three /share/applications/more/three.desktop",
                                               "one /share/applications/one.desktop"}));

    // If every link were followed, six links to the folder itself would multiply the work by six
    // per level: 6, 36, 216 and so on. The test would then hardly end, besides finding copies.
    for (int i = 0; i < 6; ++i) tree.link("share/applications/loop" + std::to_string(i), ".");
    tree.link("share/applications/kde4/up", "..");
    tree.link("share/applications/more2", "../../elsewhere");  // read as "more" already
    // The list still has more-three and no more2-three, so "more" has to be read before "more2".
    EXPECT_EQ(ids(DesktopApps(folders, tree.root(), {})), plain);
}

TEST(DesktopApps, ReadAgainWhenAFolderChanges) {
    TempTree tree;
    tree.copyFixture("desktop-debian");
    DesktopApps apps(kFolders, tree.root(), {});
    // The recorded zoom.desktop points to /usr/bin/zoom, which is missing, so nothing claims this
    // path yet.
    EXPECT_FALSE(apps.owner("/opt/zoom/zoom"));

    // A new entry in a folder; the old one's program appears later, which alone changes nothing.
    tree.write("usr/share/applications/zoom-client.desktop",
               "[Desktop Entry]\nType=Application\nName=Zoom Workplace\nExec=/opt/zoom/zoom\n");
    // The new entry counts only after refresh(), which returns true when it has read the folders
    // again. The owner is asked for anew afterwards instead of keeping an earlier pointer.
    EXPECT_TRUE(apps.refresh());
    ASSERT_TRUE(apps.owner("/opt/zoom/zoom"));
    EXPECT_EQ(apps.owner("/opt/zoom/zoom")->name, "Zoom Workplace");
    // A change is reported once; the next call finds nothing new.
    EXPECT_FALSE(apps.refresh());

    // A folder that did not exist comes into being.
    const std::vector<std::string> withMissing = {"/nowhere/applications", "/usr/share/applications"};
    // A missing folder is no error, but it has to be watched still, so that its later appearance
    // counts as a change.
    DesktopApps later(withMissing, tree.root(), {});
    EXPECT_FALSE(later.owner("/opt/busy/busy"));
    tree.write("nowhere/applications/busy.desktop",
               "[Desktop Entry]\nType=Application\nName=Busy\nExec=/opt/busy/busy\n");
    // The program is created before refresh(), so it is there when the new entry is read.
    tree.write("opt/busy/busy", "");
    EXPECT_TRUE(later.refresh());
    EXPECT_TRUE(later.owner("/opt/busy/busy"));
}

TEST(DesktopApps, ReadAgainWhenAnEntryIsEditedInPlace) {
    TempTree tree;
    tree.copyFixture("desktop-debian");
    DesktopApps apps(kFolders, tree.root(), {});
    const std::string firefox = "/usr/lib/firefox-esr/firefox-esr";
    const std::string entry = "usr/share/applications/firefox-esr.desktop";
    ASSERT_TRUE(apps.owner(firefox));
    // Both times are taken before the first edit, because the loop sets the file's time relative
    // to one and puts the other back.
    const auto folderTime = std::filesystem::last_write_time(tree.path("usr/share/applications"));
    const auto entryTime = std::filesystem::last_write_time(tree.path(entry));

    // Written over in place, as an editor that keeps the file does: the folder's time stays.
    struct Case {
        // The lines go between Type and Exec of an otherwise constant entry, so only the name and
        // the visibility vary.
        std::string lines;
        const char* name;  // nothing: the entry is no longer shown
    } cases[] = {
        {"Name=Firefox Nightly\n", "Firefox Nightly"},
        {"Name=Firefox Evening\n", "Firefox Evening"},  // the same size: told by its time
        {"Name=Firefox\nHidden=true\n", nullptr},
    };
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        tree.write(entry, "[Desktop Entry]\nType=Application\n" + c.lines + "Exec=" + firefox + "\n");
        // Edits in quick succession could get the same time stamp. Setting the times by hand to
        // one, two and three seconds after the original makes each edit distinct, which the second
        // case needs: "Nightly" and "Evening" both have seven letters.
        std::filesystem::last_write_time(tree.path(entry), entryTime + std::chrono::seconds(i + 1));
        // With the folder's time put back, refresh() can only notice the edit by looking at the
        // entry file itself.
        std::filesystem::last_write_time(tree.path("usr/share/applications"), folderTime);
        EXPECT_TRUE(apps.refresh()) << c.lines;
        const auto* owner = apps.owner(firefox);
        if (c.name) {
            ASSERT_TRUE(owner) << c.lines;
            EXPECT_EQ(owner->name, c.name);
        } else {
            // Once hidden, the entry gives up its program, so the path has no owner at all.
            EXPECT_FALSE(owner) << c.lines;
        }
        EXPECT_FALSE(apps.refresh()) << c.lines;
    }
}

TEST(DesktopApps, ARunningAppIsNamedAfterItsEditedEntry) {
    RecordedMachine r;
    auto system = r.m.system();
    system.applicationFolders = kFolders;
    Sampler sampler(system);
    // An app's group is keyed by the path of its entry inside the machine, which stays the same
    // when the name changes.
    const std::string entry = "/usr/share/applications/slack.desktop";
    // Every call takes a new sample, so a changed name must reach the groups without building a
    // new Sampler. The fallback text makes a missing group readable in the failure message.
    const auto slackName = [&] {
        for (const auto& g : sampler.sample(0).groups)
            if (g.key == entry) return g.name;
        return std::string("no group");
    };
    EXPECT_EQ(slackName(), "Slack");
    // The tree takes paths without the leading slash, hence substr(1).
    r.m.tree.write(entry.substr(1), "[Desktop Entry]\nType=Application\nName=Slack Chat\nExec=/usr/bin/slack\n");
    EXPECT_EQ(slackName(), "Slack Chat");
    // A process of the app started later is named so too.
    r.m.add({7000, 2300, "/usr/lib/slack/slack", 0, 100, 1024}, FakeMachine::kPerson);
    EXPECT_EQ(slackName(), "Slack Chat");
}

TEST(DesktopApps, GroupsOfARecordedSession) {
    RecordedMachine r;
    auto system = r.m.system();
    system.applicationFolders = kFolders;
    Sampler sampler(system);
    // This index is separate from the one the sampler uses; it serves only to list the running
    // applications, over the same tree and folders.
    auto index = DesktopApps(kFolders, r.m.tree.root(), {});
    auto running = Platform::runningApplications(index, FakeMachine::kPerson, r.m.tree.root());
    Sampler::RegularApps regular;
    // Maps each app's entry path to its main process. The sampler receives this map along with the
    // sample request, and the expected quittable process of each app is the same id.
    for (const auto& app : running) regular[app.bundlePath] = app.pid;
    auto s = sampler.sample(regular, 0);

    // The pointers refer to elements of s.groups, so s must live and stay unchanged while the map
    // is in use.
    std::map<PID, const AppGroup*> groupOf;
    for (const auto& g : s.groups)
        for (PID pid : g.pids) groupOf[pid] = &g;

    const std::string apps = "/usr/share/applications/";
    struct Expected {
        std::vector<PID> pids;
        std::string key, name;
        GroupKind kind;
        std::optional<PID> quittable;
    };
    // The main process need not have the lowest id: Visual Studio Code has 2201 and 2202, yet 2250
    // is the one to quit. Only app groups have a process to quit.
    const std::vector<Expected> expected = {
        // Other users' processes (root, avahi) are the system's, also /usr/bin/yes run by cron and
        // an app's program run by root.
        {{1, 412, 530, 611, 3001, 3400}, "macos", "macOS", GroupKind::system, {}},
        // The person's own processes outside any app are their executables.
        {{900}, "exe:systemd", "systemd", GroupKind::process, {}},
        {{1010}, "exe:gnome-shell", "gnome-shell", GroupKind::process, {}},
        {{3000}, "exe:yes", "yes", GroupKind::process, {}},
        {{2400}, "exe:bwrap", "bwrap", GroupKind::process, {}},
        {{2401}, "exe:gnome-calculator", "gnome-calculator", GroupKind::process, {}},  // inside its flatpak sandbox
        {{3100}, "exe:flatpak", "flatpak", GroupKind::process, {}},
        {{2500}, "exe:xdg-desktop-portal-gtk", "xdg-desktop-portal-gtk", GroupKind::process, {}},
        {{2600}, "exe:zoom", "zoom", GroupKind::process, {}},
        {{2700}, "exe:vlc", "vlc", GroupKind::process, {}},
        {{2900}, "exe:spotify", "spotify", GroupKind::process, {}},
        // Desktop apps; the main process is the one whose parent is not the same app's.
        {{2001, 2002, 2003, 2004}, apps + "firefox-esr.desktop", "Firefox ESR", GroupKind::app, 2001},
        {{2100, 2101, 2102, 2103}, apps + "google-chrome.desktop", "Google Chrome", GroupKind::app, 2100},
        {{2201, 2202, 2250}, apps + "code.desktop", "Visual Studio Code", GroupKind::app, 2250},
        {{2300, 2301}, apps + "slack.desktop", "Slack", GroupKind::app, 2300},
        {{2800}, apps + "org.gnome.TextEditor.desktop", "Text Editor", GroupKind::app, 2800},
        {{3300}, apps + "kde4/kwrite.desktop", "KWrite", GroupKind::app, 3300},
        // A coding agent and its helper come before any app or ownership.
        {{3200, 3201}, "agent:claudecode", "Claude Code", GroupKind::agent, {}},
    };
    // Counts the expected ids for the comparison with the recording's length below, so a process
    // added to processes.txt without an expectation here makes the test fail.
    std::size_t recorded = 0;
    for (const auto& e : expected) {
        for (PID pid : e.pids) {
            ++recorded;
            ASSERT_TRUE(groupOf.count(pid)) << pid;
            const AppGroup& g = *groupOf[pid];
            EXPECT_EQ(g.key, e.key) << pid;
            EXPECT_EQ(g.name, e.name) << pid;
            EXPECT_EQ(g.kind, e.kind) << pid;
            EXPECT_EQ(g.quittablePID, e.quittable) << pid;
            if (e.kind == GroupKind::app) {
                EXPECT_EQ(g.bundlePath, e.key) << pid;
            }
        }
        // The checks above show that the listed processes are in the group; the count shows that
        // no others are. The system group is left out of this check.
        if (e.kind != GroupKind::system) {
            EXPECT_EQ(groupOf[e.pids.front()]->processCount, static_cast<Int>(e.pids.size())) << e.key;
        }
    }
    EXPECT_EQ(recorded, recordedSession().size()) << "every recorded process has an expectation";

    // The running applications: one per app with processes of the person, by main process id.
    std::vector<std::pair<std::string, PID>> listed;
    for (const auto& app : running) listed.emplace_back(app.bundleIdentifier, app.pid);
    // Calculator and Spotify are absent because their entries start through flatpak and snap,
    // which name no app, and Zoom because its program is missing. The order follows the ids, so
    // kde4-kwrite with 3300 comes last.
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, PID>>{{"firefox-esr", 2001},
                                                                {"google-chrome", 2100},
                                                                {"code", 2250},
                                                                {"slack", 2300},
                                                                {"org.gnome.TextEditor", 2800},
                                                                {"kde4-kwrite", 3300}}));
    EXPECT_EQ(running.front().name, "Firefox ESR");
    // At 100 ticks a second, 100 ticks are one second, or 1'000'000'000 nanoseconds.
    EXPECT_EQ(running.front().start, 1'000'000'000u) << "100 clock ticks";
}

TEST(DesktopApps, GroupOnThisPlatform) {
    // Without an owner and without apps the result is the path rules' own.
    for (const char* path :
         {"/Applications/Xcode.app/Contents/Developer/Applications/Simulator.app/Contents/MacOS/Simulator",
          "/Applications/Docker.app/Contents/MacOS/com.docker.backend",
          "/Applications/Google Chrome.app/Contents/Frameworks/Helpers/Renderer.app/Contents/MacOS/Renderer",
          "/System/Library/Frameworks/CoreServices.framework/Support/mds_stores", "/usr/libexec/XProtectScanner",
          "/usr/sbin/cfprefsd", "/usr/local/bin/node", "/opt/homebrew/bin/node", ""})
        EXPECT_EQ(Sampler::group(path, false, std::nullopt, nullptr), Parse::group(path, false)) << path;

    DesktopApps apps(kFolders, kDesktop, {});
    struct Case {
        std::string path;
        // Whether the process belongs to the person. Every row sets it, as the loop's failure
        // message dereferences it.
        std::optional<bool> person;
        std::string key;
    };
    // Several paths appear with both owners, to show what ownership alone changes: /usr/bin/yes is
    // its own group for the person and part of the system for anyone else. Docker, virtual
    // machines and model runtimes keep their groups under another user.
    const std::vector<Case> cases = {
        {"/usr/bin/yes", true, "exe:yes"},
        {"/usr/bin/yes", false, "macos"},
        {"/opt/tools/backup", false, "macos"},       // another user's, wherever it lives
        {"/opt/tools/mds", false, "sys:spotlight"},  // with its activity
        {"/usr/sbin/mds", true, "exe:mds"},
        {"", true, "exe:"},
        {"/usr/bin/ollama", true, "llm:ollama"},  // runtimes, agents, test browsers and apps of the person
        {"/usr/bin/claude", true, "agent:claudecode"},
        {"/home/u/.cache/ms-playwright/chromium-1/chrome-linux/chrome", true, "automation"},
        {"/usr/lib/slack/slack", true, "/usr/share/applications/slack.desktop"},
        {"/Applications/Safari.app/Contents/MacOS/Safari", true, "/Applications/Safari.app"},
        {"/usr/bin/claude", false, "macos"},  // another user's are the system's
        {"/home/u/.cache/ms-playwright/chromium-1/chrome-linux/chrome", false, "macos"},
        {"/usr/lib/slack/slack", false, "macos"},
        {"/Applications/Safari.app/Contents/MacOS/Safari", false, "macos"},
        {"/Applications/Docker.app/Contents/MacOS/com.docker.backend", false, "docker"},  // whoever runs them
        {"/usr/libexec/com.apple.Virtualization.VirtualMachine", false, "vm"},
        {"/usr/local/bin/ollama", false, "llm:ollama"},  // a model runtime that is a service of its own user
        {"/usr/local/bin/llama-server", false, "llm:llamacpp"},
        {"/home/u/.lmstudio/bin/lms", false, "llm:lmstudio"},
    };
    for (const auto& c : cases) {
        auto gid = Sampler::group(c.path, false, c.person, &apps);
        EXPECT_EQ(gid.key, c.key) << c.path << " " << *c.person;
    }
    // With an empty path there is no file name to show, so the group gets a fixed name, while its
    // key stays "exe:".
    EXPECT_EQ(Sampler::group("", true, true, &apps).name, "Unknown");
}

TEST(DesktopEntry, ExecCommandLines) {
    using Platform::Linux::commandWords;
    using Words = std::vector<std::string>;
    // Field codes such as %u are dropped; a word made only of one disappears, while --file=%f
    // keeps "--file=", and %% becomes one percent sign. A leading env goes with its options and
    // assignments: in the seventh row -u also takes GTK_IM_MODULE, then LANG=C and GDK_BACKEND=x11
    // are skipped, which leaves "app".
    const std::vector<std::pair<std::string, Words>> cases = {
        {"/usr/lib/firefox-esr/firefox-esr %u", {"/usr/lib/firefox-esr/firefox-esr"}},
        {"code --new-window %F", {"code", "--new-window"}},
        {"\"/opt/My App/app\" --file=%f %U", {"/opt/My App/app", "--file="}},
        {"app \"say \\\"hi\\\"\" 100%%", {"app", "say \"hi\"", "100%"}},
        // The string escapes come first, then the quoting: in the file "\\$" is an escaped dollar,
        // and four backslashes are one.
        {"sh -c \"echo \\\\$HOME \\\\\\\\\"", {"sh", "-c", "echo $HOME \\"}},
        {"env BAMF_DESKTOP_FILE_HINT=/x.desktop /snap/bin/spotify %U", {"/snap/bin/spotify"}},
        {"/usr/bin/env -u GTK_IM_MODULE LANG=C GDK_BACKEND=x11 app", {"app"}},
        {"  two\\swords   %i %c %k ", {"two", "words"}},  // an escaped space still separates
        {"%U", {}},
        {"", {}},
    };
    for (const auto& [exec, words] : cases) EXPECT_EQ(commandWords(exec), words) << exec;
}

TEST(DesktopEntry, Launchers) {
    using Platform::Linux::isLauncher;
    // A version made of digits and dots may follow a launcher's name, as in python3.11 or wine64.
    for (const char* name : {"python3", "python3.11", "bash", "flatpak", "snap", "wine64", "electron25", "env", "node"})
        EXPECT_TRUE(isLauncher(name)) << name;
    // Other letters after the name make it another program: nodepad is not node, and snapshot is
    // not snap. Matching by prefix alone would cost such apps their processes.
    for (const char* name : {"firefox-esr", "code", "slack", "nodepad", "snapshot", "chrome", ""})
        EXPECT_FALSE(isLauncher(name)) << name;
}

TEST(DesktopEntry, LinksResolvedBelowARoot) {
    using Platform::Linux::resolvedPath;
    TempTree tree;
    tree.copyFixture("desktop-debian");
    // The two links point at each other, one by an absolute path and one by a relative path, so
    // both kinds of target are followed in the loop.
    tree.link("usr/bin/loop-a", "/usr/bin/loop-b");
    tree.link("usr/bin/loop-b", "loop-a");
    tree.link("opt/dir-link", "google/chrome");
    // An absolute link target is looked up below the root, and the result is again a path without
    // the root in front.
    EXPECT_EQ(resolvedPath(tree.root(), "/usr/bin/google-chrome"), "/opt/google/chrome/google-chrome");
    // The ".." applies after the link is followed: /opt/dir-link becomes /opt/google/chrome, ".."
    // gives /opt/google, and the rest leads to chrome/chrome. Shortening the text first would give
    // /opt/chrome/chrome instead.
    EXPECT_EQ(resolvedPath(tree.root(), "/opt/dir-link/../chrome/./chrome"), "/opt/google/chrome/chrome");
    // A loop has to end with no result instead of being followed for ever; a missing file and a
    // relative path give the same answer.
    EXPECT_EQ(resolvedPath(tree.root(), "/usr/bin/loop-a"), std::nullopt);
    EXPECT_EQ(resolvedPath(tree.root(), "/usr/bin/missing"), std::nullopt);
    EXPECT_EQ(resolvedPath(tree.root(), "relative/path"), std::nullopt);
}

TEST(DesktopEntry, PersonsLanguages) {
    struct Env {
        const char *all, *messages, *lang;
        std::vector<std::string> languages;
    };
    // LC_ALL goes before LC_MESSAGES, and that before LANG. The character set is dropped and the
    // rest is tried from most to least specific: de_AT.UTF-8@euro gives de_AT@euro, de_AT,
    // de@euro, de. C and POSIX stand for no language.
    const std::vector<Env> cases = {
        {nullptr, nullptr, "de_AT.UTF-8@euro", {"de_AT@euro", "de_AT", "de@euro", "de"}},
        {nullptr, "pt_BR.UTF-8", "en_US.UTF-8", {"pt_BR", "pt"}},
        {"fr", "pt_BR.UTF-8", "en_US.UTF-8", {"fr"}},
        {"", nullptr, "C.UTF-8", {}},
        {nullptr, nullptr, "POSIX", {}},
        {nullptr, nullptr, nullptr, {}},
    };
    // The environment belongs to the whole process, so it is put back at the end for the tests
    // that follow. The optional keeps a variable that was unset apart from one that was empty, and
    // the copied string does not depend on getenv's pointer staying valid.
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        saved[name] = std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt;
    auto set = [](const char* name, const char* value) { value ? ::setenv(name, value, 1) : ::unsetenv(name); };
    for (const auto& c : cases) {
        set("LC_ALL", c.all);
        set("LC_MESSAGES", c.messages);
        set("LANG", c.lang);
        // This must not be an ASSERT, which would leave the test before the variables are
        // restored.
        EXPECT_EQ(Platform::personLanguages(), c.languages) << (c.lang ? c.lang : "-");
    }
    for (const auto& [name, value] : saved) set(name.c_str(), value ? value->c_str() : nullptr);
}

TEST(DesktopEntry, Icons) {
    // Here the entries are given by their real path on disk, as no root is passed along.
    const std::string apps = kDesktop + "/usr/share/applications/";
    EXPECT_EQ(Platform::desktopEntryIcon(apps + "firefox-esr.desktop"), "firefox-esr");
    // An absolute icon path comes back without the fixture's folder in front, whereas the one
    // above is a bare icon name.
    EXPECT_EQ(Platform::desktopEntryIcon(apps + "slack.desktop"), "/usr/share/pixmaps/slack.png");
    // An existing entry can be without an icon; that gives the same empty result as an entry file
    // that does not exist.
    EXPECT_EQ(Platform::desktopEntryIcon(apps + "kde4/kwrite.desktop"), std::nullopt);
    EXPECT_EQ(Platform::desktopEntryIcon(apps + "gone.desktop"), std::nullopt);
}
