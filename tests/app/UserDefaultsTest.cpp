// The user defaults' file: one far larger than the app ever writes is set aside unread.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Corvane/platform/Platform.h"
#include "Quendle/app/LoginItem.h"
#include "Quendle/app/UserDefaults.h"

namespace UserDefaults = Quendle::UserDefaults;

namespace {

// A settings file holding showDetails=true and loginItemSetUp=true, padded with other keys to
// `bytes` bytes.
std::string settingsOf(std::uint64_t bytes) {
    std::string text = "[General]\nshowDetails=true\nloginItemSetUp=true\n";
    for (int i = 0; text.size() < bytes; ++i) text += "padding" + std::to_string(i) + "=" + std::string(40, 'x') + "\n";
    text.resize(bytes, '\n');
    return text;
}

}  // namespace

TEST(UserDefaults, AFileFarLargerThanTheAppWritesIsSetAsideAndTheDefaultsAreUsed) {
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    const std::string path = UserDefaults::filePath().toStdString();
    EXPECT_EQ(path, (dir.path() + "/Quendle/Quendle.conf").toStdString());
    std::filesystem::create_directories(dir.filePath("Quendle").toStdString());
    const struct {
        std::uint64_t bytes;
        bool read;
    } cases[] = {
        {200, true}, {UserDefaults::kLargestFile, true}, {UserDefaults::kLargestFile + 1, false}, {8 << 20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::string text = settingsOf(c.bytes);
        std::filesystem::remove(path + ".oversized");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

        QSettings settings = UserDefaults::open();
        EXPECT_EQ(settings.value("showDetails", false).toBool(), c.read);
        EXPECT_EQ(std::filesystem::exists(path), c.read);
        if (c.read) continue;
        EXPECT_EQ(Corvane::Platform::regularFileLength(path + ".oversized"), c.bytes);
        // The defaults are written to a new file of the app's own size.
        settings.setValue("historyRange", 1);
        settings.sync();
        EXPECT_LT(Corvane::Platform::regularFileLength(path).value_or(0), 100u);
    }
}

// The launch reads the login item's flag from the same settings: an oversized file is never read
// there either, and the app takes this for its first run.
TEST(UserDefaults, TheLaunchDoesNotReadAnOversizedFile) {
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    const std::string path = UserDefaults::filePath().toStdString();
    std::filesystem::create_directories(dir.filePath("Quendle").toStdString());
    std::ofstream(path, std::ios::binary) << settingsOf(8 << 20);
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string savedHome = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", dir.filePath("config").toStdString().c_str(), 1);  // the login item's place
    Quendle::LoginItem::setUpOnFirstRun({"quendle"});
    EXPECT_EQ(Corvane::Platform::regularFileLength(path + ".oversized"), 8u << 20);
    EXPECT_TRUE(QSettings("Quendle", "Quendle").value("loginItemSetUp").toBool());
    if (saved)
        ::setenv("XDG_CONFIG_HOME", savedHome.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}
