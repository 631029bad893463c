// The history file on disk: whole or old after a crash of the writer, one writing process at a time.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "Corvane/platform/Platform.h"
#include "Quendle/core/HistoryFile.h"
#include "tests/platform/TempTree.h"

using Corvane::History;
using Corvane::HistoryPoint;
namespace HistoryFile = Quendle::HistoryFile;

namespace {

History history(int points, double first = 0) {
    std::vector<HistoryPoint> p;
    for (int i = 0; i < points; ++i) p.push_back({first + 60.0 * i, 0.5, 0.25, 1e9, 2e6, 1e5, 40.0 + i % 7});
    return History(std::move(p));
}

// A child process that runs `body` and never returns into the test.
template <class Body>
pid_t spawn(Body body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    return pid;
}

void killAndReap(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// A child that saves `h` to `path`, reports whether it could, then waits to be killed.
pid_t holder(const History& h, const std::string& path, bool& saved) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    pid_t pid = spawn([&] {
        char ok = HistoryFile::save(h, path) ? 1 : 0;
        (void)!::write(fds[1], &ok, 1);
        for (;;) ::pause();
    });
    char ok = 0;
    EXPECT_EQ(::read(fds[0], &ok, 1), 1);
    ::close(fds[0]);
    ::close(fds[1]);
    saved = ok == 1;
    return pid;
}

// The seed of a random test: QUENDLE_TEST_SEED when set, else a fresh one.
unsigned testSeed() {
    if (const char* given = std::getenv("QUENDLE_TEST_SEED"))
        return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    return std::random_device{}();
}

}  // namespace

TEST(HistoryFile, AWriterKilledAtAnyMomentLeavesAWholeHistory) {
    TempTree tree;
    const std::string path = tree.path("history.json");
    // Where the kills land is random; the seed is printed, and QUENDLE_TEST_SEED replays a run.
    const unsigned seed = testSeed();
    std::printf("seed %u (QUENDLE_TEST_SEED=%u replays this run)\n", seed, seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> micros(0, 6000);
    bool written = false;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        pid_t writer = spawn([&] {
            // Histories of changing length, so that consecutive files differ in size.
            for (int n = 1;; n = n % 1440 + 211) HistoryFile::save(history(n), path);
        });
        ASSERT_GT(writer, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(micros(random)));  // where the kill lands
        killAndReap(writer);

        auto text = Corvane::Platform::readWholeFile(path, 64 << 20);
        if (!text) {
            ASSERT_FALSE(written) << "the file vanished after it had been written";
            continue;
        }
        written = true;
        auto read = History::decode(*text);
        ASSERT_TRUE(read) << "not a history: " << text->size() << " bytes";
        EXPECT_FALSE(read->points().empty());
    }
    EXPECT_TRUE(written);

    // Each new writer clears away what a killed one left half-done, and only that.
    tree.write("history.json.notes", "kept");
    tree.write("history.json.Ab12Cd", "{\"points\":[");  // as a writer killed mid-write leaves it
    ASSERT_TRUE(HistoryFile::save(history(3), path));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(tree.root())) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"history.json", "history.json.lock", "history.json.notes"}));
}

TEST(HistoryFile, ASecondProcessSkipsItsWritesWhileTheFirstRuns) {
    TempTree tree;
    const std::string path = tree.path("history.json");
    bool saved = false;
    pid_t first = holder(history(2), path, saved);
    ASSERT_TRUE(saved);

    EXPECT_FALSE(HistoryFile::save(history(3), path));
    EXPECT_EQ(HistoryFile::read(path), history(2));

    // Once the first writer is gone (a crash releases its lock too) the next one writes.
    killAndReap(first);
    EXPECT_TRUE(HistoryFile::save(history(3), path));
    EXPECT_EQ(HistoryFile::read(path), history(3));
}

TEST(HistoryFile, ALockWhoseFileWasDeletedKeepsNoOneOut) {
    TempTree tree;
    const std::string folder = tree.path("Quendle");
    const std::string path = folder + "/history.json";
    Corvane::Platform::createFolders(folder, 0700);
    ASSERT_TRUE(HistoryFile::save(history(1), path));

    // The folder goes, lock file and all; a second process makes it again and takes the new lock,
    // so this process must now stand back instead of writing beside it.
    tree.remove("Quendle");
    Corvane::Platform::createFolders(folder, 0700);
    bool saved = false;
    pid_t second = holder(history(2), path, saved);
    EXPECT_TRUE(saved);
    EXPECT_FALSE(HistoryFile::save(history(3), path));
    EXPECT_EQ(HistoryFile::read(path), history(2));
    killAndReap(second);
}

TEST(HistoryFile, AHistoryThatDoesNotEncodeLeavesTheFileAlone) {
    TempTree tree;
    const std::string path = tree.path("history.json");
    ASSERT_TRUE(HistoryFile::save(history(2), path));
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        History h = history(2);
        h.add({500, bad, 0, 0, 0, 0, std::nullopt});
        EXPECT_FALSE(HistoryFile::save(h, path));
        EXPECT_EQ(HistoryFile::read(path), history(2));
    }
}

// A file cut in half or not a history at all: the app and the agents take the whole points it
// still holds, and the first write keeps the file beside the new one instead of writing over it.
TEST(HistoryFile, ADamagedFileKeepsItsPointsAndIsSetAsideBeforeTheFirstWrite) {
    const History stored = history(50, 1000);
    const std::string whole = *stored.encode();
    const std::string halved = whole.substr(0, whole.size() / 2);
    const Corvane::Timestamp now = 1000 + 60 * 50;
    struct Case {
        const char* name;
        std::string text;
        std::size_t points;  // the whole points it still holds, the first of `stored`
    };
    for (const Case& c : {Case{"cut in half", halved, 24}, Case{"a byte changed", "#" + whole.substr(1), 50},
                          Case{"not a history at all", std::string("\x89PNG\r\n\x1a\n\0\0", 10), 0}}) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        const std::string path = tree.path("history.json");
        tree.write("history.json", c.text);
        History loaded = HistoryFile::load(path, now);
        const std::vector<HistoryPoint> kept(stored.points().begin(), stored.points().begin() + c.points);
        EXPECT_EQ(loaded.points(), kept);

        loaded.add({now, 0.5, 0.5, 0, 0, 0, std::nullopt});
        ASSERT_TRUE(HistoryFile::save(loaded, path));
        EXPECT_EQ(HistoryFile::read(path), loaded);
        EXPECT_EQ(Corvane::Platform::readWholeFile(HistoryFile::damagedPath(path)), c.text);

        // The file this process wrote is whole: later writes leave the damaged one as it is.
        loaded.add({now + 60, 0.5, 0.5, 0, 0, 0, std::nullopt});
        ASSERT_TRUE(HistoryFile::save(loaded, path));
        EXPECT_EQ(HistoryFile::read(path), loaded);
        EXPECT_EQ(Corvane::Platform::readWholeFile(HistoryFile::damagedPath(path)), c.text);
    }

    // A whole history is never set aside, and a later damaged file takes the place of the earlier
    // one: there is never more than one.
    TempTree tree;
    const std::string path = tree.path("history.json");
    tree.write("history.json", whole);
    ASSERT_TRUE(HistoryFile::save(stored, path));
    EXPECT_FALSE(std::filesystem::exists(HistoryFile::damagedPath(path)));
    for (const std::string& damaged : {halved, halved.substr(0, 100)}) {
        tree.write("history.json", damaged);
        tree.remove("history.json.lock");  // the lock gone (as with its folder): the next write looks again
        ASSERT_TRUE(HistoryFile::save(stored, path));
        EXPECT_EQ(Corvane::Platform::readWholeFile(HistoryFile::damagedPath(path)), damaged);
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(tree.root())) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"history.json", "history.json.damaged", "history.json.lock"}));
}
