// The built executable's developer modes on the demo state, run headless as CI runs them: the
// files each picture mode writes (names, sizes at two pixels per point, transparency, glyph
// colours), the glass shot with and without a display, the action test and the refresh timing.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/Process.h"

namespace {

using TestSupport::Outcome;

// The built quendle with `env` over this environment, killed when it has not ended after `seconds`,
// in `folder` when one is given.
Outcome runQuendle(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                   double seconds = 60, const std::string& folder = {}) {
    return TestSupport::runQuendle(args, TestSupport::Run().withEnv(env).within(seconds).inFolder(folder));
}

// Each run gets its own settings, data and runtime folders and the offscreen platform.
class Binary : public testing::Test {
protected:
    std::map<std::string, std::string> env(bool display = false) const {
        std::map<std::string, std::string> e = {{"XDG_CONFIG_HOME", home.filePath("config").toStdString()},
                                                {"XDG_DATA_HOME", home.filePath("data").toStdString()},
                                                {"XDG_RUNTIME_DIR", runtime().toStdString()}};
        if (!display) {
            e["QT_QPA_PLATFORM"] = "offscreen";
            e["DISPLAY"] = "";
            e["WAYLAND_DISPLAY"] = "";
        } else {
            e["QT_QPA_PLATFORM"] = "xcb";
        }
        return e;
    }
    QString runtime() const {
        QDir().mkpath(home.filePath("run"));
        QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return home.filePath("run");
    }
    // The "showDetails" user default in this run's settings.
    std::optional<bool> showDetails() const {
        QSettings s(home.filePath("config/Quendle/Quendle.conf"), QSettings::IniFormat);
        if (!s.contains("showDetails")) return std::nullopt;
        return s.value("showDetails").toBool();
    }
    void setShowDetails(bool on) const {
        QSettings s(home.filePath("config/Quendle/Quendle.conf"), QSettings::IniFormat);
        s.setValue("showDetails", on);
    }
    QTemporaryDir home;
};

QImage image(const QString& path) { return QImage(path).convertToFormat(QImage::Format_ARGB32); }

// Where a picture shows the fill of a prominent button (white at 0.92 over a card: an even light
// grey, lighter than any other fill of the popover's first screen and darker than white text):
// the bounding box of every 20 x 10 block of that grey, empty when there is none.
QRect prominentFill(const QImage& picture) {
    const auto grey = [&](int x, int y) {
        const QRgb p = picture.pixel(x, y);
        const int r = qRed(p);
        return r >= 228 && r <= 246 && std::abs(r - qGreen(p)) <= 2 && std::abs(r - qBlue(p)) <= 2;
    };
    QRect box;
    for (int y = 0; y + 10 <= picture.height(); y += 2)
        for (int x = 0; x + 20 <= picture.width(); x += 2) {
            bool all = true;
            for (int dy = 0; dy < 10 && all; ++dy)
                for (int dx = 0; dx < 20 && all; ++dx) all = grey(x + dx, y + dy);
            if (all) box |= QRect(x, y, 20, 10);
        }
    return box;
}

TEST_F(Binary, SnapshotWritesTheSevenPictures) {
    setShowDetails(true);  // shown before the run: shown in every popover picture, and again after it
    const QString folder = home.filePath("shots/new");
    const Outcome o = runQuendle({"--demo", "--snapshot", folder.toStdString()}, env());
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
    // Nothing on standard error either: no QML warning, nothing Qt says about a window shown.
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{"confirm.png", "dark.png", "full.png", "light.png", "menubar-dark.png", "menubar-light.png",
                           "natural.png"}));
    for (const char* name : {"light.png", "dark.png", "full.png", "confirm.png", "natural.png"}) {
        const QImage picture = image(QDir(folder).filePath(name));
        EXPECT_EQ(picture.width(), 760) << name;
        EXPECT_GE(picture.height(), 2 * 200) << name;
        // The popover itself, not only the window background behind it: the backdrop's colour is
        // not the picture's, and the text makes many shades.
        const QColor backdrop = QString(name) == "dark.png" || QString(name) == "natural.png"
                                    ? QColor(0x32, 0x32, 0x32)
                                    : QColor(0xEC, 0xEC, 0xEC);
        EXPECT_NE(picture.pixelColor(1, picture.height() / 2), backdrop) << name;
        std::set<QRgb> shades;
        bool opaque = true;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                shades.insert(picture.pixel(x, y));
                opaque = opaque && qAlpha(picture.pixel(x, y)) == 255;
            }
        EXPECT_GT(shades.size(), 100u) << name;
        EXPECT_TRUE(opaque) << name;
    }
    EXPECT_LE(image(QDir(folder).filePath("light.png")).height(), 2 * 680);
    // The confirming picture shows the first card asking: its confirm button, the only prominent
    // one, 24 points high, at the card's right. The plain picture has none.
    const QImage confirm = image(QDir(folder).filePath("confirm.png"));
    const QRect button = prominentFill(confirm);
    EXPECT_FALSE(button.isEmpty()) << "confirm.png shows no confirm button";
    EXPECT_NEAR(button.height(), 2 * 24, 2);
    EXPECT_GE(button.width(), 2 * 30);
    EXPECT_GT(button.left(), confirm.width() / 2);
    EXPECT_TRUE(prominentFill(image(QDir(folder).filePath("light.png"))).isEmpty());
    for (const char* name : {"menubar-light.png", "menubar-dark.png"})
        EXPECT_EQ(image(QDir(folder).filePath(name)).height(), 52);
    EXPECT_EQ(showDetails(), true);
}

TEST_F(Binary, SnapshotAsTheLastArgumentDoesNothing) {
    // The app starts as usual and no mode ends it: the run is stopped after a while. A "--snapshot"
    // that took a folder anyway would have written its pictures into the working folder by then
    // and ended the process itself.
    const QString work = home.filePath("work");
    ASSERT_TRUE(QDir().mkpath(work));
    const Outcome o = runQuendle({"--demo", "--snapshot"}, env(), 12, work.toStdString());
    EXPECT_EQ(o.status, -1);  // still running when stopped
    QDirIterator pictures(home.path(), {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(pictures.hasNext()) << pictures.next().toStdString();
}

TEST_F(Binary, ClearShotIsTransparentAroundTheCards) {
    setShowDetails(true);
    const QString file = home.filePath("clear.png");
    const Outcome o = runQuendle({"--demo", "--clear-shot", file.toStdString()}, env());
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    const QImage picture = image(file);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), 760);
    EXPECT_EQ(picture.height() % 2, 0);
    EXPECT_EQ(picture.pixelColor(4, 4).alpha(), 0);  // the clear backdrop
    EXPECT_EQ(picture.pixelColor(picture.width() - 2, picture.height() / 3).alpha(), 0);
    int opaque = 0;
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4) opaque += picture.pixelColor(x, y).alpha() == 255;
    EXPECT_GT(opaque, 100);           // the text and the tinted cards
    EXPECT_EQ(showDetails(), false);  // set for the run and left so
}

TEST_F(Binary, MenuBarShotsInAnExistingFolder) {
    const Outcome o = runQuendle({"--demo", "--menubar-shots", home.path().toStdString()}, env());
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    const std::pair<const char*, QColor> strips[] = {
        {"menubar-calm.png", QColor(Qt::white)},
        {"menubar-busy.png", QColor(0xFF, 0x9F, 0x0A)},
        {"menubar-struggling.png", QColor(0xFF, 0x45, 0x3A)},
    };
    for (const auto& [name, colour] : strips) {
        const QImage picture = image(home.filePath(name));
        ASSERT_FALSE(picture.isNull()) << name;
        EXPECT_EQ(picture.height(), 68) << name;
        EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << name;
        // The glyph's colour is in the picture (calm: no colour at all but white and its shades).
        bool found = false, foreign = false;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (c.alpha() != 255) continue;
                if (c == colour) found = true;
                if (c.red() != c.green() || c.green() != c.blue()) foreign = foreign || c != colour;
            }
        EXPECT_TRUE(found) << name;
        if (colour == QColor(Qt::white)) {
            EXPECT_FALSE(foreign) << name;
        }
    }
}

TEST_F(Binary, MenuBarShotsFolderIsNotCreated) {
    const QString folder = home.filePath("missing");
    const Outcome o = runQuendle({"--demo", "--menubar-shots", folder.toStdString()}, env());
    EXPECT_EQ(o.status, 0);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(Binary, GlassShotWithoutDisplay) {
    const QString file = home.filePath("glass.png");
    setShowDetails(true);
    const Outcome o = runQuendle({"--demo", "--glass-shot", file.toStdString(), "--full"}, env());
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "capture failed\n");
    EXPECT_EQ(o.err, "");
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(showDetails(), true);  // put back
}

// Runs only on an X server (the xvfb-run test of tests/dev.cmake).
TEST_F(Binary, GlassShotOnTheDisplay) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    const QString file = home.filePath("glass.png");
    const Outcome o = runQuendle({"--demo", "--glass-shot", file.toStdString()}, env(true));
    EXPECT_EQ(o.status, 0);
    const QImage picture = image(file);
    ASSERT_FALSE(picture.isNull()) << o.out;
    EXPECT_EQ(picture.width(), 380);  // the X server's pixel ratio is 1
    EXPECT_EQ(o.out, "saved 380 x " + std::to_string(picture.height()) + "\n");
    EXPECT_GT(picture.height(), 200);
    EXPECT_LE(picture.height(), 680);
    EXPECT_EQ(showDetails(), false);  // a missing value is stored as false
}

// Runs only on an X server whose screen is lower than the tall popover (the xvfb-run test of
// tests/dev.cmake with a screen 800 pixels high): the part below the screen's edge is in the
// picture too, drawn as the rest (the footer's text at the very bottom), not left black.
TEST_F(Binary, GlassShotFullBelowTheScreenEdge) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    const QString file = home.filePath("glass.png");
    const Outcome o = runQuendle({"--demo", "--glass-shot", file.toStdString(), "--full"}, env(true));
    EXPECT_EQ(o.status, 0);
    const QImage picture = image(file);
    ASSERT_FALSE(picture.isNull()) << o.out;
    EXPECT_EQ(o.out, "saved 380 x " + std::to_string(picture.height()) + "\n");
    ASSERT_GT(picture.height(), 1200);
    // Every band of 200 rows, counted from the bottom (the footer), holds text: bright pixels.
    for (int bottom = picture.height(); bottom >= 200; bottom -= 200) {
        int bright = 0;
        for (int y = bottom - 200; y < bottom; ++y)
            for (int x = 0; x < picture.width(); ++x) bright += qGray(picture.pixel(x, y)) > 128;
        EXPECT_GT(bright, 20) << "the 200 rows above row " << bottom;
    }
    EXPECT_EQ(showDetails(), false);
}

// Without a desktop session (no display at all, or DISPLAY naming no X server) the picture modes
// render offscreen, the glass shot reports that it cannot capture, and the app says in one
// sentence what works instead; Qt never aborts.
TEST_F(Binary, WithoutADesktopSession) {
    for (const std::string display : {"", ":987"}) {
        std::map<std::string, std::string> e = env();
        e["QT_QPA_PLATFORM"] = "";
        e["DISPLAY"] = display;
        e["XDG_SESSION_TYPE"] = "";
        const std::string where = display.empty() ? "no DISPLAY" : "DISPLAY=" + display;

        const Outcome app = runQuendle({"--demo"}, e);
        EXPECT_EQ(app.status, 1) << where;
        EXPECT_EQ(app.err,
                  "Quendle needs a desktop session to show itself. Without one, `quendle help` lists the "
                  "commands that work.\n")
            << where;

        const QString shots = home.filePath(QString::fromStdString("shots" + display));
        const Outcome snapshot = runQuendle({"--demo", "--snapshot", shots.toStdString()}, e);
        EXPECT_EQ(snapshot.status, 0) << where << snapshot.err;
        EXPECT_EQ(QDir(shots).entryList(QDir::Files).size(), 7) << where;

        const QString strips = home.filePath(QString::fromStdString("strips" + display));
        ASSERT_TRUE(QDir().mkpath(strips));
        const Outcome menubar = runQuendle({"--demo", "--menubar-shots", strips.toStdString()}, e);
        EXPECT_EQ(menubar.status, 0) << where << menubar.err;
        EXPECT_EQ(QDir(strips).entryList(QDir::Files).size(), 3) << where;

        const QString clear = home.filePath(QString::fromStdString("clear" + display + ".png"));
        const Outcome clearShot = runQuendle({"--demo", "--clear-shot", clear.toStdString()}, e);
        EXPECT_EQ(clearShot.status, 0) << where << clearShot.err;
        EXPECT_EQ(image(clear).width(), 760) << where;

        const QString glass = home.filePath("glass.png");
        const Outcome glassShot = runQuendle({"--demo", "--glass-shot", glass.toStdString()}, e);
        EXPECT_EQ(glassShot.status, 0) << where << glassShot.err;
        EXPECT_EQ(glassShot.out, "capture failed\n") << where;
        EXPECT_FALSE(QFileInfo::exists(glass)) << where;
    }
}

TEST_F(Binary, ActWithoutMatchingCard) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--demo", "--act", "simulators"}, "simulators"},
        {{"--demo", "--act", "quit"}, "quit without an identifier"},
    };
    for (const auto& [args, what] : cases) {
        const Outcome o = runQuendle(args, env());
        EXPECT_EQ(o.status, 1) << what;
        EXPECT_EQ(o.out, "No matching card. Headline: Out of memory. Google Chrome and Slack are the cause.\n") << what;
    }
}

// Slow (about a minute): run by its own CTest entry with the label "slow".
TEST_F(Binary, DISABLED_TimeRefreshPrintsSixLines) {
    const Outcome o = runQuendle({"--demo", "--time-refresh"}, env(), 120);
    EXPECT_EQ(o.status, 0);
    const QStringList lines = QString::fromStdString(o.out).split('\n');
    ASSERT_EQ(lines.size(), 7) << o.out;  // six lines and the empty rest after the last line feed
    EXPECT_EQ(lines[6], "");
    const QString headline = "Out of memory. Google Chrome and Slack are the cause.";
    for (int n = 1; n <= 3; ++n) {
        const QRegularExpression done("^refresh " + QString::number(n) + R"(: done in \d+\.\ds \[rules\] )" +
                                      QRegularExpression::escape(headline) + "$");
        const QRegularExpression words(R"(^  words at 1[5-9]\.\ds \[rules\] )" + QRegularExpression::escape(headline) +
                                       "$");
        EXPECT_TRUE(done.match(lines[2 * (n - 1)]).hasMatch()) << lines[2 * (n - 1)].toStdString();
        EXPECT_TRUE(words.match(lines[2 * (n - 1) + 1]).hasMatch()) << lines[2 * (n - 1) + 1].toStdString();
    }
}

}  // namespace
