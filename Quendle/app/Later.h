#pragma once
// Waiting on the main thread without blocking it: run something after a pause, or once a
// condition holds. Every such pause of the app, its view models and its developer modes goes
// through one scheduler, which tests replace to run the pauses by hand. A timer that is stopped
// or started again (the popover's release, the socket's retry, the fix dialog's held button) is
// a QTimer of its owner: nothing here calls a pause off.

#include <QObject>

#include <functional>

namespace Quendle::Later {

// Runs `run` on the main thread `milliseconds` from now, unless `context` (when given) is gone
// first; without a context the pause belongs to the application.
using Scheduler = std::function<void(int milliseconds, QObject* context, std::function<void()> run)>;

// The scheduler in use: `precise` unless a test put another in its place.
Scheduler& scheduler();
// A precise timer, never sooner than asked (a coarse one, Qt's default from two seconds on, may
// fire up to 5 % early). What `run` holds goes as soon as it has run.
void precise(int milliseconds, QObject* context, std::function<void()> run);

// Through the scheduler in use.
void schedule(int milliseconds, QObject* context, std::function<void()> run);
void after(double seconds, std::function<void()> run);
// Looks at `done` at once and then every `seconds`, without limit; runs `then` as soon as it holds.
void until(double seconds, std::function<bool()> done, std::function<void()> then);

}  // namespace Quendle::Later
