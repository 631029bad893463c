/*
 * Drives the app through developer runs that save pictures or print what an action or refresh did.
 * Runs that need the monitor wait for its first verdict, then go on as a chain of callbacks from
 * timers and finished pictures, ending with `finish` and an exit status. Between two callbacks the
 * monitor may be gone, so a QPointer is tested again after each wait. The details setting and the
 * monitor's action states are shared with the app, so steps that depend on them run one after the
 * other. The runs are registered as hooks while the library loads, with endProcess as their
 * finish.
 */
#include "Quendle/dev/DevModes.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "Corvane/Rules.h"
#include "Corvane/platform/Platform.h"
#include "Quendle/core/Actions.h"
#include "Quendle/app/AppName.h"
#include "Quendle/app/DevModeHooks.h"
#include "Quendle/core/DebugText.h"
#include "Quendle/core/Flags.h"
#include "Quendle/app/Later.h"
#include "Quendle/dev/Previews.h"
#include "Quendle/dev/Render.h"
#include "Quendle/views/Defaults.h"

namespace Quendle::DevModes {

using Corvane::Diagnosis;
using Corvane::Finding;
using PopoverSnapshot::Appearance;

namespace {

// The user default that shows the popover's measurement details.
bool showDetails() { return Defaults::shared().showDetails(); }
void setShowDetails(bool on) { Defaults::shared().setShowDetails(on); }

// Waits until the monitor has its first verdict and is not refreshing, looking every `seconds`.
void afterFirstVerdict(Monitor& monitor, double seconds, std::function<void()> then) {
    // The condition also holds once the monitor is gone, which ends the polling. `then` runs only
    // while it lives, so callers may use the monitor at the start of `then` without a test, but
    // not in callbacks they start from there.
    QPointer<Monitor> m(&monitor);
    Later::until(
        seconds, [m] { return !m || (m->diagnosis() && !m->isRefreshing()); },
        [m, then = std::move(then)] {
            if (m) then();
        });
}

// Returns a copy, so the caller's value stays as it was when the monitor's map changes.
std::optional<Monitor::ActionState> stateOf(const Monitor& monitor, const std::string& id) {
    auto it = monitor.actionStates().find(id);
    if (it == monitor.actionStates().end()) return std::nullopt;
    return it->second;
}

std::string headlineOf(const Monitor& monitor) { return monitor.diagnosis() ? monitor.diagnosis()->headline : ""; }

// Flushed line by line, so that someone reading through a pipe sees progress while the run goes
// on.
void printLine(std::ostream& out, const std::string& line) { out << line << '\n' << std::flush; }

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// `pattern` must fit `n`: above 0 it takes an int and then a double, otherwise the double alone.
// "refresh %d: done in %.1fs" with 2 and 1.26 gives "refresh 2: done in 1.3s".
std::string format(const char* pattern, int n, double seconds, const std::optional<Diagnosis>& diagnosis) {
    const char* source = diagnosis && diagnosis->source == Diagnosis::Source::model ? "model" : "rules";
    const std::string headline = diagnosis ? diagnosis->headline : "-";
    // Holds just the filled pattern, cut at 63 characters; the headline is added afterwards and
    // may have any length.
    char buffer[64];
    if (n > 0)
        std::snprintf(buffer, sizeof buffer, pattern, n, seconds);
    else
        std::snprintf(buffer, sizeof buffer, pattern, seconds);
    return std::string(buffer) + " [" + source + "] " + headline;
}

// ---- "--snapshot"

struct SnapshotRun {
    // Every callback of the run holds the same shared_ptr, so the folder and `finish` last until
    // the final picture is done.
    QPointer<Monitor> monitor;
    QString folder;
    Finish finish;

    QString file(const char* name) const { return QDir(folder).filePath(QString::fromLatin1(name)); }
    // Asked anew for each menu bar picture; a monitor that has gone gives no health instead of a
    // crash.
    std::optional<Corvane::Health> health() const {
        if (!monitor || !monitor->diagnosis()) return std::nullopt;
        return monitor->diagnosis()->health;
    }
};

// Last picture of the run: a card while it asks for confirmation. With no recommendation that has
// an action, the run ends without confirm.png.
void snapshotConfirm(std::shared_ptr<SnapshotRun> run) {
    if (!run->monitor) return run->finish(0);
    std::optional<Finding> card;
    if (run->monitor->diagnosis())
        for (const Finding& f : run->monitor->diagnosis()->recommendations)
            if (f.action) {
                // A copy, because the monitor may replace its diagnosis during the wait below.
                card = f;
                break;
            }
    if (!card) return run->finish(0);
    Later::after(0.5, [run, card] {
        if (!run->monitor) return run->finish(0);
        // Puts the card into the confirming state by editing the state map; neither ask nor
        // perform is called, so the picture starts no action.
        auto prepare = [run, card] {
            if (!run->monitor) return;
            Monitor::ActionStates states = run->monitor->actionStates();
            states[card->id] = Monitor::ActionState::confirming();
            run->monitor->setActionStates(states);
        };
        PopoverSnapshot::render(*run->monitor, Appearance::light, run->file("confirm.png"), false, prepare,
                                [run, card] {
                                    if (run->monitor) {
                                        Monitor::ActionStates states = run->monitor->actionStates();
                                        // Takes the made-up state out again, leaving the other
                                        // cards' states as they are now and not as they were
                                        // before the picture.
                                        states.erase(card->id);
                                        run->monitor->setActionStates(states);
                                    }
                                    run->finish(0);
                                });
    });
}

void snapshotPictures(std::shared_ptr<SnapshotRun> run) {
    using PopoverSnapshot::render;
    using PopoverSnapshot::renderView;
    Monitor& m = *run->monitor;
    // Each picture starts in the callback of the one before. Started side by side, light.png could
    // be drawn while the details are switched on for full.png.
    render(m, Appearance::light, run->file("light.png"), false, {}, [run] {
        if (!run->monitor) return run->finish(0);
        render(*run->monitor, Appearance::dark, run->file("dark.png"), false, {}, [run] {
            if (!run->monitor) return run->finish(0);
            const bool before = showDetails();
            setShowDetails(true);
            render(*run->monitor, Appearance::light, run->file("full.png"), true, {}, [run, before] {
                // Put back before anything else in this callback, so that the pictures that follow
                // and the person's own setting are not left with the details on.
                setShowDetails(before);
                const auto name = AppName::display();
                // Needs no test of the monitor, since health() makes its own; the next test comes
                // before the popover, which does need it.
                renderView(Previews::menuBarPreview(run->health(), name, false), Appearance::light,
                           run->file("menubar-light.png"), [run, name] {
                               renderView(Previews::menuBarPreview(run->health(), name, true), Appearance::dark,
                                          run->file("menubar-dark.png"), [run] {
                                              if (!run->monitor) return run->finish(0);
                                              PopoverSnapshot::View natural =
                                                  PopoverSnapshot::popover(*run->monitor, 680);
                                              natural.background = PopoverSnapshot::windowBackground(Appearance::dark);
                                              renderView(natural, Appearance::dark, run->file("natural.png"),
                                                         [run] { snapshotConfirm(run); });
                                          });
                           });
            });
        });
    });
}

// ---- "--glass-shot"

// Whether the platform is a real window system, on which the window is shown to be captured.
bool windowSystemCaptures() {
    // These two Qt platforms put no window on a screen, so there is nothing to raise or grab
    // there.
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

[[noreturn]] void endProcess(int status) {
    // _Exit flushes no stream and runs no destructors or exit handlers, so output still in a
    // buffer would be lost without these calls.
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

std::string actionStateText(const std::optional<Monitor::ActionState>& state) {
    // An absent state prints as "nil"; a confirming one as
    // "Optional(Quendle.Monitor.ActionState.confirming)".
    if (!state) return "nil";
    std::string text = "Optional(Quendle.Monitor.ActionState.";
    // No default case: a kind added to the enum needs its own line here, or nothing would follow
    // the last dot.
    switch (state->kind) {
        case Monitor::ActionState::Kind::working: text += "working(" + DebugText::quoted(state->text) + ")"; break;
        case Monitor::ActionState::Kind::failed: text += "failed(" + DebugText::quoted(state->text) + ")"; break;
        case Monitor::ActionState::Kind::confirming: text += "confirming"; break;
    }
    return text + ")";
}

void snapshot(Monitor& monitor, const QString& folder, Finish finish) {
    // Shared, since this function returns long before the pictures are drawn.
    auto run = std::make_shared<SnapshotRun>(SnapshotRun{&monitor, folder, std::move(finish)});
    afterFirstVerdict(monitor, 0.2, [run] {
        QDir().mkpath(run->folder);  // a failure leaves the pictures unwritten, nothing more
        snapshotPictures(run);
    });
}

void clearShot(Monitor& monitor, const QString& path, bool full, Finish finish) {
    QPointer<Monitor> m(&monitor);
    afterFirstVerdict(monitor, 0.1, [m, path, full, finish = std::move(finish)] {
        setShowDetails(full);
        PopoverSnapshot::renderView(PopoverSnapshot::popover(*m, full ? 4000 : 680), Appearance::dark, path,
                                    [finish] { finish(0); });
    });
}

// `at` is the index of the flag itself: the kind is expected at at + 1 and, for "quit", a bundle
// identifier at at + 2. `out` is held by reference in callbacks that run after this returns, so
// the stream must outlive the run.
void actTest(Monitor& monitor, const std::vector<std::string>& arguments, std::size_t at, std::ostream& out,
             Finish finish) {
    QPointer<Monitor> m(&monitor);
    // A missing kind becomes the empty string, which matches no card and ends the run with status
    // 1.
    const std::string kind = at + 1 < arguments.size() ? arguments[at + 1] : "";
    const std::optional<std::string> bundle =
        at + 2 < arguments.size() ? std::optional<std::string>(arguments[at + 2]) : std::nullopt;
    afterFirstVerdict(monitor, 0.2, [m, kind, bundle, &out, finish = std::move(finish)] {
        std::optional<Finding> card;
        if (kind == "simulators") {
            if (m->snapshot()) {
                // Looks through all findings of a fresh assessment, so the card turns up even when
                // the monitor does not recommend it.
                for (const Finding& f : Corvane::Rules::assess(*m->snapshot()).findings)
                    if (f.id == "simulators") {
                        card = f;
                        break;
                    }
            }
        } else if (kind == "quit" && bundle) {
            for (const auto& app : Corvane::Platform::runningApplications()) {
                // The first running app with this identifier is taken; further copies of the same
                // app are passed over.
                if (app.bundleIdentifier != *bundle) continue;
                const std::string name = app.name.empty() ? *bundle : app.name;
                Finding f;
                // Action states are kept by finding id, so this is the key under which stateOf
                // looks the card up later.
                f.id = "test";
                f.title = "Quit " + name;
                f.action =
                    Corvane::Action::quitApp(static_cast<Corvane::PID>(app.pid), name, app.bundlePath, app.start);
                f.priority = 0;
                card = f;
                break;
            }
        }
        // The one ending with a status other than 0: a card whose action fails is reported in the
        // output and still ends with 0.
        if (!card || !card->action) {
            printLine(out, "No matching card. Headline: " + headlineOf(*m));
            return finish(1);
        }
        printLine(out, "Card: " + card->title + " (" + card->impactLabel + " " + card->impact + ")");
        // The state and the question are printed after ask and before perform, so the output shows
        // each stage in turn.
        m->ask(*card);
        printLine(out, "After ask: " + actionStateText(stateOf(*m, card->id)));
        printLine(out, "Question: " + Actions::confirmQuestion(*card->action));
        // Runs from a timer after this callback has returned. This is the monitor's own perform,
        // so "quit" is aimed at the app that was found.
        Later::after(0, [m, card] {
            if (m) m->perform(*card);
        });
        // Leaves perform 0.3 seconds to change the state before it is printed; the wait for the
        // outcome starts only then.
        Later::after(0.3, [m, card, &out, finish] {
            if (!m) return finish(0);
            printLine(out, "After confirm: " + actionStateText(stateOf(*m, card->id)));
            Later::until(
                0.3,
                [m, card] {
                    if (!m) return true;
                    auto state = stateOf(*m, card->id);
                    // A note or a failed state counts as the outcome. There is no time limit, so
                    // the run lasts as long as the action does.
                    return m->note().has_value() || (state && state->kind == Monitor::ActionState::Kind::failed);
                },
                [m, card, &out, finish] {
                    if (!m) return finish(0);
                    printLine(out, "Result: " + (m->note() ? *m->note() : actionStateText(stateOf(*m, card->id))));
                    printLine(out, "Headline now: " + headlineOf(*m));
                    finish(0);
                });
        });
    });
}

namespace {

void refreshPass(QPointer<Monitor> m, int n, std::ostream& out, Finish finish) {
    // Passes are numbered from 1, and the fourth call ends the run, which makes three refreshes.
    if (n > 3) return finish(0);
    if (!m) return finish(0);
    const double start = wallSeconds();
    m->refresh([m, n, start, &out, finish] {
        if (!m) return finish(0);
        printLine(out, format("refresh %d: done in %.1fs", n, wallSeconds() - start, m->diagnosis()));
        // The headline as the refresh ends, kept to notice when different words replace it.
        const std::optional<std::string> before =
            m->diagnosis() ? std::optional<std::string>(m->diagnosis()->headline) : std::nullopt;
        Later::until(
            0.1,
            [m, start, before] {
                if (!m) return true;
                // Counted from the start of the refresh and not from its end: after a refresh of 4
                // seconds, 11 are left for the words.
                if (wallSeconds() - start >= 15) return true;
                const auto& d = m->diagnosis();
                const std::optional<std::string> now = d ? std::optional<std::string>(d->headline) : std::nullopt;
                // Gaining or losing a verdict counts as a change too, as an empty optional differs
                // from any headline.
                if (now != before) return true;
                // Words already written by the model end the wait, even if the headline stayed the
                // same.
                return d && d->source == Diagnosis::Source::model;
            },
            [m, n, start, &out, finish] {
                if (!m) return finish(0);
                // The 0 selects the form without a pass number, as this pattern has a place for
                // the seconds only.
                printLine(out, format("  words at %.1fs", 0, wallSeconds() - start, m->diagnosis()));
                Later::after(1, [m, n, &out, finish] { refreshPass(m, n + 1, out, finish); });
            });
    });
}

}  // namespace

// Starts the passes 13 seconds after the first verdict. Each prints two lines: one when the
// refresh is done, one when its words have changed, come from the model or run out of time.
void refreshTest(Monitor& monitor, std::ostream& out, Finish finish) {
    QPointer<Monitor> m(&monitor);
    afterFirstVerdict(monitor, 0.1, [m, &out, finish = std::move(finish)] {
        Later::after(13, [m, &out, finish] { refreshPass(m, 1, out, finish); });
    });
}

void glassShot(Monitor& monitor, const QString& path, bool full, std::ostream& out, Finish finish) {
    QPointer<Monitor> m(&monitor);
    afterFirstVerdict(monitor, 0.1, [m, path, full, &out, finish = std::move(finish)] {
        const bool before = showDetails();
        setShowDetails(full);  // before the popover is built and measured, so its size includes the details
        // The timer below holds this pointer too, which keeps the window alive after this callback
        // returns.
        auto window = std::make_shared<PopoverSnapshot::OnScreen>(PopoverSnapshot::glassPanel(*m, full ? 4000 : 680));
        if (!window->window) {
            printLine(out, "capture failed");
            // Restored on this path as well, and before finish, because endProcess does not
            // return.
            setShowDetails(before);
            return finish(0);
        }
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect visible = screen ? screen->availableGeometry() : QRect();
        // Placed 20 pixels inside the usable area: if that begins at (0, 25), the window goes to
        // (20, 45). Without a screen the empty rectangle gives (20, 20).
        window->window->setPosition(visible.left() + 20, visible.top() + 20);
        window->window->show();
        // Offscreen there is no stacking order to raise the window in (and Qt says so on stderr).
        if (windowSystemCaptures()) window->window->raise();
        window->window->requestActivate();
        // Gives the window two seconds to appear and be drawn before it is grabbed.
        Later::after(2, [window, path, before, &out, finish] {
            // The window's own drawing, whole: a capture of the screen would lose whatever part of
            // a tall window hangs below the screen's edge (the X server keeps no pixels there).
            QImage image;
            // Otherwise the image stays null and the run reports a failed capture: on a platform
            // without real windows, or when the window is not exposed.
            if (windowSystemCaptures() && window->window->isExposed()) image = window->window->grabWindow();
            if (image.isNull() || image.width() == 0 || image.height() == 0) {
                printLine(out, "capture failed");
            } else {
                PopoverSnapshot::writePNG(image, path);
                printLine(out, "saved " + std::to_string(image.width()) + " x " + std::to_string(image.height()));
            }
            window->window->hide();
            setShowDetails(before);
            finish(0);
        });
    });
}

// Works from the prepared shots alone, so it needs neither a monitor nor a verdict.
void menubarShots(const QString& folder, Finish finish) {
    // The function holds a pointer to itself so that each picture's callback can ask for the next
    // index; one picture is finished before another begins.
    auto next = std::make_shared<std::function<void(std::size_t)>>();
    *next = [folder, finish, next](std::size_t i) {
        const auto& shots = Previews::shots();
        if (i >= shots.size()) {
            // Copied to the stack first: clearing *next destroys this lambda together with its
            // captured `finish`, which could not be called afterwards.
            Finish end = finish;
            *next = nullptr;  // ends the cycle the function holds on itself (and this lambda with it)
            return end(0);
        }
        const QString file = QDir(folder).filePath(QString::fromStdString("menubar-" + shots[i].name + ".png"));
        PopoverSnapshot::renderView(Previews::menuBarStrip(shots[i].health), Appearance::dark, file,
                                    [next, i] { (*next)(i + 1); });
    };
    (*next)(0);
}

namespace {

// The app starts the modes the arguments ask for through its hooks, one for each developer flag;
// they are handed over as the library loads.
const bool provided = [] {
    // Runs during static initialisation, so the shared hooks must already be usable at that point.
    auto& hooks = DevModeHooks::Hooks::shared();
    using DevModeHooks::Request;
    auto path = [](const Request& r) { return QString::fromStdString(r.value); };
    auto full = [](const Request& r) { return DevFlags::present(r.arguments, "--full"); };
    hooks.provide("--snapshot", [path](Monitor& m, const Request& r) { snapshot(m, path(r), endProcess); });
    hooks.provide("--clear-shot",
                  [path, full](Monitor& m, const Request& r) { clearShot(m, path(r), full(r), endProcess); });
    // The kind and the bundle are copied out before actTest returns, so its callbacks do not refer
    // to the request.
    hooks.provide("--act", [](Monitor& m, const Request& r) { actTest(m, r.arguments, r.at, std::cout, endProcess); });
    hooks.provide("--time-refresh", [](Monitor& m, const Request&) { refreshTest(m, std::cout, endProcess); });
    hooks.provide("--glass-shot", [path, full](Monitor& m, const Request& r) {
        glassShot(m, path(r), full(r), std::cout, endProcess);
    });
    hooks.provide("--menubar-shots", [path](Monitor&, const Request& r) { menubarShots(path(r), endProcess); });
    return true;
}();

}  // namespace

}  // namespace Quendle::DevModes
