// The tray icon in a real XEmbed system tray (the app_tray_x11 test: trayer under xvfb-run): the
// calm glyph reads on trayer's light panel and on a dark one, takes the text colour a tray
// announces, and the coloured levels keep their colour. Read back from the X server's screen.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "Quendle/app/MenuBarIcon.h"

using Corvane::Health;
namespace Icon = Quendle::MenuBarIcon;

namespace {

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Runs the event loop for `ms` milliseconds.
void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop (the tray's embedding among its work) until `done` or the time is up.
bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        pause(50);
    }
    return true;
}

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor& c) {
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How far `p` lies from the blends of `a` and `b` (0 on the line between them), in 8-bit steps.
double offBlend(const QColor& p, const QColor& a, const QColor& b) {
    const double d[3] = {double(b.red() - a.red()), double(b.green() - a.green()), double(b.blue() - a.blue())};
    const double q[3] = {double(p.red() - a.red()), double(p.green() - a.green()), double(p.blue() - a.blue())};
    const double length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double t = length == 0 ? 0 : std::clamp((q[0] * d[0] + q[1] * d[1] + q[2] * d[2]) / length, 0.0, 1.0);
    return std::hypot(q[0] - t * d[0], q[1] - t * d[1], q[2] - t * d[2]);
}

class TrayX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (app_tray_x11)";
        if (run("sh", {"-c", "command -v trayer"}).isEmpty()) GTEST_SKIP() << "trayer is not installed";
    }
    void TearDown() override { stopTray(); }

    // trayer at the top right, 24 pixels high, with the look `options` give; its panel's place.
    bool startTray(const QStringList& options) {
        stopTray();
        tray = std::make_unique<QProcess>();
        tray->start(
            "trayer",
            QStringList{"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"} + options);
        if (!tray->waitForStarted()) return false;
        return waitFor([&] {
            const QString id = run("xdotool", {"search", "--name", "^panel$"}).split('\n').value(0);
            if (id.isEmpty()) return false;
            for (const QString& line : run("xdotool", {"getwindowgeometry", "--shell", id}).split('\n')) {
                if (line.startsWith("X=")) panel.setX(line.mid(2).toInt());
                if (line.startsWith("Y=")) panel.setY(line.mid(2).toInt());
            }
            return true;
        });
    }
    void stopTray() {
        if (!tray) return;
        tray->terminate();
        tray->waitForFinished();
        tray.reset();
        waitFor([] { return run("xdotool", {"search", "--name", "^panel$"}).isEmpty(); });
    }

    // The screen as the X server shows it.
    QImage screen() {
        const QString file = dir.filePath("screen.png");
        run("import", {"-window", "root", file});
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }

    // Shows `icon` in the tray and answers the screen's picture of it, with the panel's colour
    // beside it; kept as NAME.png (eight times as large) when QUENDLE_RENDER_DIR is set.
    QImage shown(QSystemTrayIcon& item, const QIcon& icon, const QString& name, QColor& panelColour) {
        item.setIcon(icon);
        item.show();
        EXPECT_TRUE(waitFor([&] { return !item.geometry().isEmpty(); })) << "the icon was not embedded";
        pause(700);
        const QImage all = screen();
        panelColour = all.pixelColor(panel);  // the panel's corner, beside the icon
        const QImage picture = all.copy(item.geometry());
        if (const QString keep = qEnvironmentVariable("QUENDLE_RENDER_DIR"); !keep.isEmpty()) {
            QDir().mkpath(keep);
            picture.scaled(picture.size() * 8).save(keep + "/" + name + ".png");
        }
        return picture;
    }

    QTemporaryDir dir;
    std::unique_ptr<QProcess> tray;
    QPoint panel;
};

// The icon's pixels that stand out from the panel by at least 3:1.
int readable(const QImage& icon, const QColor& panel) {
    int n = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) n += contrast(icon.pixelColor(x, y), panel) >= 3;
    return n;
}

// The contrast of the icon's pixel that stands out most from the panel.
double best(const QImage& icon, const QColor& panel) {
    double most = 1;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) most = std::max(most, contrast(icon.pixelColor(x, y), panel));
    return most;
}

// The icon's pixels that are not blends of the panel's colour and `ink`.
int notBlends(const QImage& icon, const QColor& panel, const QColor& ink) {
    int n = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) n += offBlend(icon.pixelColor(x, y), panel, ink) > 8;
    return n;
}

}  // namespace

TEST_F(TrayX11, TheCalmIconReadsOnLightAndDarkPanelsAndTheColouredOnesKeepTheirColour) {
    const struct {
        const char* name;
        QStringList options;
    } panels[] = {{"light", {}}, {"dark", {"--transparent", "true", "--alpha", "0", "--tint", "0x202020"}}};
    for (const auto& p : panels) {
        ASSERT_TRUE(startTray(p.options)) << p.name;
        QSystemTrayIcon item;
        QColor panelColour;
        const QImage calm = shown(item, Icon::icon(Health::calm), QString("calm-") + p.name, panelColour);
        ASSERT_FALSE(calm.isNull());
        // The icon covers a good part of its 22 x 22 pixels at 3:1 or more against the panel.
        const int calmReadable = readable(calm, panelColour);
        std::printf("calm on the %s panel %s: %d of %d pixels at 3:1 or more, at most %.1f:1\n", p.name,
                    qPrintable(panelColour.name()), calmReadable, calm.width() * calm.height(),
                    best(calm, panelColour));
        EXPECT_GE(calmReadable, 100) << p.name << " panel " << panelColour.name().toStdString() << ": " << calmReadable
                                     << " of " << calm.width() * calm.height() << " pixels stand out by 3:1";
        const QImage checking = shown(item, Icon::icon(std::nullopt), QString("checking-") + p.name, panelColour);
        EXPECT_GE(readable(checking, panelColour), 100) << p.name;

        // The struggling glyph is red on the panel: only blends of the two, as before.
        const QImage struggling =
            shown(item, Icon::icon(Health::struggling), QString("struggling-") + p.name, panelColour);
        const QColor red(0xFF, 0x45, 0x3A);
        EXPECT_EQ(notBlends(struggling, panelColour, red), 0) << p.name;
        EXPECT_GE(readable(struggling, QColor(panelColour)) + notBlends(struggling, panelColour, panelColour), 60)
            << p.name << ": little of the red glyph shows";
    }
}

TEST_F(TrayX11, ATrayThatAnnouncesItsColoursGetsTheGlyphInItsTextColour) {
    ASSERT_TRUE(startTray({}));
    // The tray's manager window (the owner of its selection) announces a dark blue for text.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_TRUE(x11);
    xcb_connection_t* c = x11->connection();
    const auto atom = [c](const char* name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom("_NET_SYSTEM_TRAY_S0")), nullptr), &std::free);
    ASSERT_TRUE(owner && owner->owner != XCB_WINDOW_NONE);
    const QColor blue(0x20, 0x30, 0x90);
    const std::uint32_t colours[12] = {0x2020, 0x3030, 0x9090, 0xFFFF, 0, 0, 0xFFFF, 0x8080, 0, 0, 0xFFFF, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, owner->owner, atom("_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL, 32,
                        12, colours);
    xcb_flush(c);
    EXPECT_EQ(Icon::trayTextColour(), blue);

    QSystemTrayIcon item;
    QColor panelColour;
    const QImage calm = shown(item, Icon::icon(Health::calm), "calm-announced", panelColour);
    EXPECT_EQ(notBlends(calm, panelColour, blue), 0) << "not drawn in the announced colour";
    EXPECT_GE(readable(calm, panelColour), 60);
    // The coloured levels stay as they are.
    const QImage busy = shown(item, Icon::icon(Health::busy), "busy-announced", panelColour);
    EXPECT_EQ(notBlends(busy, panelColour, QColor(0xFF, 0x9F, 0x0A)), 0);
}
