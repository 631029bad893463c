#pragma once
// Fix requests, app side: checks an agent's quendle://fix URL, measures afresh, finds the fix
// among the current findings, asks the person in a dialog that names the agent, runs the fix when
// allowed and writes the answer file the agent is waiting for. A request that fails the checks
// leaves no dialog and no file. Writing an answer file removes those that no agent collected
// within a day. The URL is read by core/agent/FixURL.h, the agent's texts are shown as
// core/agent/AgentText.h makes them, and the person answers in FixRequestDialog.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Corvane/Snapshot.h"
#include "Corvane/Verdict.h"

namespace Quendle {
class Monitor;
}

namespace Quendle::FixRequests {

// The confirmation dialog's texts; the first button is the default.
struct Dialog {
    std::string message;
    std::string informative;
    std::string allow;                   // the first button
    std::string refuse = "Don't Allow";  // the second
    // The informative text's last paragraph when the agent gave a reason (`by` says: reason), after
    // a blank line; the dialog shows it in lines of its own, which nothing drawn in it can leave.
    std::string said;
    bool operator==(const Dialog&) const = default;
};

// The dialog for `finding` (which has an action), asked for by `by` with an optional reason; both
// agent texts stand isolated in it.
Dialog dialogFor(const Corvane::Finding& finding, const std::string& by, const std::string& reason);

// Asks the person, and calls `answered` once with true when they chose the first button.
class Confirmation {
public:
    virtual ~Confirmation() = default;
    virtual void confirm(const Dialog& dialog, std::function<void(bool allowed)> answered) = 0;
};

// What a request needs of the monitor.
struct MonitorAccess {
    std::function<std::optional<Corvane::Snapshot>()> snapshot;
    std::function<void(std::function<void()> done)> refresh;
    std::function<void(const Corvane::Finding&, std::function<void(bool ok, std::string message)> done)> perform;

    static MonitorAccess of(Monitor& monitor);
};

struct Request;

// The requests of one app run: one asks the person at a time, from its wait for a measurement
// until its dialog closes; later ones wait their turn (a few at most; one beyond that is answered
// at once that the person is being asked about other fixes), and each req is taken once.
class RequestQueue {
public:
    static constexpr std::size_t kWaitingLimit = 8;
    // Whether the req is new to this run; it counts as taken from now on.
    bool take(const std::string& req);
    // Starts `request` now, or when the ones before it are done; false when no place is left.
    bool admit(std::shared_ptr<Request> request);
    // The request that was asking is done: the next one starts.
    void next();
    std::size_t waiting() const { return waiting_.size(); }

private:
    std::set<std::string> taken_;
    std::deque<std::shared_ptr<Request>> waiting_;
    bool busy_ = false;
};
// The app's own.
RequestQueue& requestQueue();

// How a request waits and asks; tests replace these.
struct Context {
    Confirmation* confirmation = nullptr;                                // null: dialogConfirmation()
    std::function<void(int milliseconds, std::function<void()>)> after;  // null: Later::schedule
    RequestQueue* queue = nullptr;                                       // null: requestQueue()
};

// Handles one request on the main thread and returns at once; the work goes on in timers and
// continuations. `finished` runs when the request has ended (answered or dropped).
void handle(const std::string& url, Monitor& monitor);
void handle(const std::string& url, MonitorAccess monitor, Context context, std::function<void()> finished = {});

}  // namespace Quendle::FixRequests
