/*
 * Checks how the program registers itself to start at login through an XDG autostart entry, using
 * a scratch folder in place of the person's own configuration. Each test builds a ScratchConfig
 * first, which redirects XDG_CONFIG_HOME and the QSettings user paths; the LoginItem functions
 * then work inside that folder, and the tests look at the entry file and the loginItemSetUp flag
 * they leave behind. Both redirections hold for the whole process, so the object must exist before
 * the first LoginItem call, and two of them must not overlap.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QSettings>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Corvane/platform/Platform.h"
#include "Quendle/app/LoginItem.h"

namespace LoginItem = Quendle::LoginItem;
namespace fs = std::filesystem;

namespace {

// A scratch XDG_CONFIG_HOME and a scratch place for the user defaults, for one test.
class ScratchConfig {
public:
    ScratchConfig() {
        std::string pattern = (fs::temp_directory_path() / "quendle-login-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable buffer, and root_ can be taken
        // only afterwards.
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Copied before setConfigHome runs, because a later setenv may invalidate the pointer
        // getenv returned.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
        setConfigHome(root_ + "/config");
        // These paths affect only QSettings objects constructed later, which is why flag and
        // setFlag build a new one per call.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(root_ + "/settings"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(root_ + "/settings"));
    }
    ~ScratchConfig() {
        // The optional keeps a variable that was unset apart from one set to an empty string, so
        // each is restored as it was.
        if (saved_)
            ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        // The error_code overload reports failure without throwing, which matters inside a
        // destructor.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    void setConfigHome(const std::string& path) { ::setenv("XDG_CONFIG_HOME", path.c_str(), 1); }
    const std::string& root() const { return root_; }
    // nullopt means the flag was never written, which the demo test must tell from a stored false.
    std::optional<bool> flag() const {
        QSettings settings("Quendle", "Quendle");
        if (!settings.contains("loginItemSetUp")) return std::nullopt;
        return settings.value("loginItemSetUp").toBool();
    }
    void setFlag(bool value) const {
        QSettings settings("Quendle", "Quendle");
        settings.setValue("loginItemSetUp", value);
    }
    // A missing file reads as an empty string.
    std::string entry() const {
        std::ifstream in(root_ + "/config/autostart/quendle.desktop");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void writeEntry(const std::string& text) const {
        fs::create_directories(root_ + "/config/autostart");
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the caller's next check.
        std::ofstream(root_ + "/config/autostart/quendle.desktop") << text;
    }

private:
    std::string root_;
    std::optional<std::string> saved_;
};

const std::vector<std::string> kPlainStart{"/usr/bin/quendle"};

}  // namespace

TEST(LoginItem, FirstRunRegistersOnceAndDemoTouchesNothing) {
    ScratchConfig config;
    EXPECT_EQ(LoginItem::autostartPath(), config.root() + "/config/autostart/quendle.desktop");

    LoginItem::setUpOnFirstRun({"/usr/bin/quendle", "--name", "x", "--demo"});
    EXPECT_EQ(config.flag(), std::nullopt);
    EXPECT_FALSE(fs::exists(LoginItem::autostartPath()));
    EXPECT_FALSE(LoginItem::isEnabled());

    LoginItem::setUpOnFirstRun(kPlainStart);
    EXPECT_EQ(config.flag(), true);
    EXPECT_TRUE(LoginItem::isEnabled());
    // The entry names the running executable, not the first argument handed to setUpOnFirstRun.
    EXPECT_EQ(config.entry(), LoginItem::autostartEntry(*Corvane::Platform::executablePath()));
    EXPECT_NE(config.entry().find("\nExec=" + *Corvane::Platform::executablePath() + "\n"), std::string::npos);

    // The person turned it off: later launches leave it off.
    LoginItem::set(false);
    EXPECT_FALSE(fs::exists(LoginItem::autostartPath()));
    LoginItem::setUpOnFirstRun(kPlainStart);
    EXPECT_FALSE(fs::exists(LoginItem::autostartPath()));
    // ... and a disabled entry stays exactly as it is.
    const std::string disabled = "[Desktop Entry]\nType=Application\nExec=/x\nHidden=true\n";
    config.writeEntry(disabled);
    LoginItem::setUpOnFirstRun(kPlainStart);
    EXPECT_EQ(config.entry(), disabled);
    // An explicit switch-on overrides Hidden=true, which the first-run set-up left alone.
    LoginItem::set(true);
    EXPECT_TRUE(LoginItem::isEnabled());
}

TEST(LoginItem, AFailedFirstRegistrationIsNotRetried) {
    ScratchConfig config;
    // A config home that is a plain file: the autostart folder cannot be made.
    std::ofstream(config.root() + "/blocker") << "x";
    config.setConfigHome(config.root() + "/blocker");
    LoginItem::setUpOnFirstRun(kPlainStart);
    // The flag records the attempt, not its success.
    EXPECT_EQ(config.flag(), true);
    EXPECT_FALSE(LoginItem::isEnabled());

    config.setConfigHome(config.root() + "/config");
    LoginItem::setUpOnFirstRun(kPlainStart);
    EXPECT_FALSE(fs::exists(LoginItem::autostartPath()));
    // With the flag false the attempt is made.
    config.setFlag(false);
    LoginItem::setUpOnFirstRun(kPlainStart);
    EXPECT_TRUE(LoginItem::isEnabled());
}

TEST(LoginItem, EnabledMeansPresentNotHiddenNotDisabled) {
    ScratchConfig config;
    // Spaces around the equals sign and a CRLF ending still count as hidden, a key in another
    // group does not, and an empty file counts as enabled.
    const std::pair<std::string, bool> cases[] = {
        {"[Desktop Entry]\nExec=/x\n", true},
        {"[Desktop Entry]\nExec=/x\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=/x\nHidden = true\r\n", false},
        {"[Desktop Entry]\nExec=/x\nHidden=false\n", true},
        {"[Desktop Entry]\nExec=/x\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nExec=/x\nX-GNOME-Autostart-enabled=true\n", true},
        {"[Desktop Entry]\nExec=/x\n[Desktop Action quit]\nHidden=true\n", true},
        {"", true},
    };
    for (const auto& [text, enabled] : cases) {
        config.writeEntry(text);
        EXPECT_EQ(LoginItem::isEnabled(), enabled) << text;
    }
}

TEST(LoginItem, TheProgramPathIsQuotedForTheExecLine) {
    // Two layers of escaping apply: quoting turns $ into \$, then the entry's string rules double
    // the backslash, giving \\$. One backslash in the path thus becomes four. A percent sign is
    // doubled because it would otherwise begin a field code.
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/bin/quendle", "Exec=/usr/bin/quendle\n"},
        {"/opt/my apps/quendle", "Exec=\"/opt/my apps/quendle\"\n"},
        {"/opt/a$b\"c/quendle", "Exec=\"/opt/a\\\\$b\\\\\"c/quendle\"\n"},
        {"/opt/back\\slash/q", "Exec=\"/opt/back\\\\\\\\slash/q\"\n"},
        {"/opt/50%/q", "Exec=\"/opt/50%%/q\"\n"},
    };
    for (const auto& [path, line] : cases) {
        const std::string entry = LoginItem::autostartEntry(path);
        EXPECT_NE(entry.find("\n" + line), std::string::npos) << entry;
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(entry.rfind("[Desktop Entry]\nType=Application\n", 0), 0u);
    }
}
