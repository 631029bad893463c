// The menu-bar application's entry, called by the executable once it knows the process is the app:
// the start-up sequence, then one tray item whose icon is the health glyph and whose window is the
// popover.
#include <QApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quendle/app/AppDelegate.h"
#include "Quendle/app/DesktopSession.h"
#include "Quendle/app/MenuBarIcon.h"
#include "Quendle/app/Monitor.h"
#include "Quendle/app/PopoverWindow.h"
#include "Quendle/app/SingleInstance.h"
#include "Quendle/app/DevModeHooks.h"
#include "Quendle/core/Flags.h"

namespace Quendle {

namespace {

constexpr int kPopoverMaxHeight = 680;

// The app's one scene: the tray item showing the current health, a click on it toggling the
// popover. Without a system tray the popover is an ordinary window, opened at start however the
// app was started (also for an agent's request): it is then the only way to see and quit the app.
// A run that only makes pictures never shows the popover: they are drawn where no one sees them.
class MenuBarItem {
public:
    MenuBarItem(Monitor& monitor, bool onlyRenders) : monitor_(monitor), popover_(&monitor, kPopoverMaxHeight) {
        // The benchmarks shorten the time the hidden popover stays built.
        bool given = false;
        const int releaseMs = qEnvironmentVariableIntValue("QUENDLE_POPOVER_RELEASE_MS", &given);
        if (given && releaseMs >= 0) popover_.setReleaseDelay(std::chrono::milliseconds(releaseMs));
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            if (onlyRenders) return;
            popover_.useAsOrdinaryWindow();
            popover_.show();
            ordinary_ = true;
            return;
        }
        tray_ = std::make_unique<QSystemTrayIcon>();
        redraw();
        QObject::connect(tray_.get(), &QSystemTrayIcon::activated, tray_.get(),
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             if (reason == QSystemTrayIcon::Trigger) popover_.toggle(tray_->geometry());
                         });
        QObject::connect(&monitor_, &Monitor::diagnosisChanged, tray_.get(), [this] { redraw(); });
        tray_->show();
    }

    // A second start of the app: the popover opens under the tray icon; without a tray the
    // window shows again, un-minimised and raised.
    void bringForward() {
        if (tray_) return popover_.show(tray_->geometry());
        if (!ordinary_) return;
        if (QQuickWindow* window = popover_.window())
            window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        popover_.show();
    }

private:
    void redraw() {
        std::optional<Corvane::Health> health;
        if (monitor_.diagnosis()) health = monitor_.diagnosis()->health;
        if (drawn_ && *drawn_ == health) return;
        drawn_ = health;
        tray_->setIcon(MenuBarIcon::icon(health));
        tray_->setToolTip(QString::fromStdString(MenuBarIcon::label(health)));
    }

    Monitor& monitor_;
    PopoverWindow popover_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    bool ordinary_ = false;  // the popover is the app's ordinary window
    std::optional<std::optional<Corvane::Health>> drawn_;
};

}  // namespace

}  // namespace Quendle

extern "C" __attribute__((visibility("default"))) int quendleAppMain(int argc, char** argv) {
    using namespace Quendle;
    const std::vector<std::string> arguments(argv, argv + argc);

    // A developer flag loaded the developer library: every flag of the table has its hook there,
    // or the run says which are missing and starts nothing.
    if (DevFlags::anyMode(arguments)) {
        if (auto problem = DevModeHooks::Hooks::shared().problem()) {
            std::fprintf(stderr, "%s\n", problem->c_str());
            return 1;
        }
    }

    // The agents' command line and MCP server and then the text dump have run in
    // main before this library was loaded; from here on the process is the app, unless it only
    // hands a URL to the app that is already running.
    const SingleInstance::Start start = SingleInstance::claim(arguments);
    if (!start.becomeApp) return start.exitCode;

    // The popover is small and mostly text: Qt Quick's software renderer draws it, so the app never
    // loads an OpenGL driver (with Mesa that alone is some 50 MB of resident memory).
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    // Without a display, or with one that cannot be reached, the offscreen platform starts instead
    // of Qt aborting: the picture modes only render and run there; the app says what works instead.
    const DesktopSession::Platforms platforms = DesktopSession::platforms();
    qputenv("QT_QPA_PLATFORM", platforms.toTry);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.xcb=false\nqt.qpa.plugin=false"));
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QString());
    // Programs the app starts (a fix's tools, the desktop's own apps) see the environment as it was.
    if (platforms.original.isEmpty())
        qunsetenv("QT_QPA_PLATFORM");
    else
        qputenv("QT_QPA_PLATFORM", platforms.original);
    const bool onlyRenders = DevFlags::onlyRenders(arguments);
    if (DesktopSession::fellBack(platforms, QGuiApplication::platformName()) && !onlyRenders) {
        std::fprintf(stderr,
                     "Quendle needs a desktop session to show itself. Without one, `quendle help` lists the "
                     "commands that work.\n");
        return 1;
    }
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setOrganizationName("Quendle");
    QCoreApplication::setApplicationName("Quendle");
    QCoreApplication::setApplicationVersion(QUENDLE_VERSION);

    // The delegate, and the socket through which the system's URLs reach it and a second start
    // (an empty line) brings the app forward.
    AppDelegate delegate;
    MenuBarItem* scene = nullptr;
    std::unique_ptr<SingleInstance::Server> server;
    if (start.socketPath) {
        server = std::make_unique<SingleInstance::Server>(*start.socketPath, [&](const std::string& line) {
            if (!line.empty())
                delegate.openURLs({line});
            else if (scene)
                scene->bringForward();
        });
    }

    // The one monitor; its polling loop refreshes as soon as the event loop runs.
    Monitor monitor(Monitor::Dependencies::live(arguments));
    Monitor::shared() = &monitor;

    // The developer modes asked for, each started on the main thread.
    DevModeHooks::Hooks::shared().runIfAsked(monitor);

    // The scene. With a tray, a start for an agent's request stays in the background there.
    MenuBarItem item(monitor, onlyRenders);
    scene = &item;

    QTimer::singleShot(0, &delegate, [&delegate, url = start.url] {
        delegate.launchFinished();
        if (url) delegate.openURLs({*url});
    });
    const int status = app.exec();
    Monitor::shared() = nullptr;
    return status;
}
