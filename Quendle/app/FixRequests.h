#pragma once
// Fix requests, app side: checks an agent's quendle://fix URL, measures afresh, finds the fix
// among the current findings, asks the person in a dialog that names the agent, runs the fix when
// allowed and writes the answer file the agent is waiting for. A request that fails the checks
// leaves no dialog and no file. Writing an answer file removes those that no agent collected
// within a day.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <string_view>

#include "Corvane/Snapshot.h"
#include "Corvane/Verdict.h"

namespace Quendle {
class Monitor;
}

namespace Quendle::FixRequests {

// A URL's pieces exactly as written (scheme and host keep their case), or nothing when the text
// is not a URL (a character a URL cannot hold, a broken percent escape).
struct URLParts {
    std::optional<std::string> scheme;
    std::optional<std::string> host;   // only with an authority ("//")
    std::optional<std::string> query;  // after "?", up to "#"
};
std::optional<URLParts> parseURL(std::string_view url);

// Scheme "quendle" and host "fix", both compared exactly.
bool isFixURL(std::string_view url);

// Query item name to value: names and values percent-decoded ("+" stays "+"), a missing value
// the empty string, the first of repeated names; empty when the URL cannot be parsed.
std::map<std::string, std::string> queryItems(std::string_view url);

// The 36-character 8-4-4-4-12 hexadecimal form, either case.
bool isUUID(std::string_view text);
// A UUID's standard form, its digits upper-case: the same for every spelling of one UUID. A
// request's replay check goes by it; its answer file is named by the req as received.
std::string uuidKey(std::string_view uuid);

// An agent's own text ("by", the reason) as the dialog shows it: control characters and the
// explicit direction embeddings, overrides and isolates replaced by U+FFFD, the whole set inside
// a first-strong isolate (U+2068 ... U+2069), so that nothing in it changes how the rest of the
// sentence reads. It stays within its own lines: a character keeps at most three combining marks,
// and a word of more than 24 characters gets a zero-width space between every two, so that it
// wraps where the line ends.
std::string isolated(std::string_view agentText);

// The confirmation dialog's texts; the first button is the default.
struct Dialog {
    std::string message;
    std::string informative;
    std::string allow;                   // the first button
    std::string refuse = "Don't Allow";  // the second
    // The informative text's last paragraph when the agent gave a reason (`by` says: reason), after
    // a blank line; the box shows it in lines of its own, which nothing drawn in it can leave.
    std::string said;
    bool operator==(const Dialog&) const = default;
};

// The first button's title for the fix's kind.
std::string allowButton(const Corvane::Action& action);
// The dialog for `finding` (which has an action), asked for by `by` with an optional reason; both
// agent texts stand isolated in it.
Dialog dialogFor(const Corvane::Finding& finding, const std::string& by, const std::string& reason);

// Asks the person, and calls `answered` once with true when they chose the first button.
class Confirmation {
public:
    virtual ~Confirmation() = default;
    virtual void confirm(const Dialog& dialog, std::function<void(bool allowed)> answered) = 0;
};
// The real one: a modal message box brought to the front, without an event loop of its own. Its
// first button takes no key and no click until the box has been shown, in front, for a second
// (a key held down when it appeared never counts); "Don't Allow", Escape and closing it answer
// at once.
Confirmation& messageBoxConfirmation();
inline constexpr int kFirstButtonDelay = 1000;  // milliseconds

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
    Confirmation* confirmation = nullptr;                                // null: messageBoxConfirmation()
    std::function<void(int milliseconds, std::function<void()>)> after;  // null: Later::schedule
    RequestQueue* queue = nullptr;                                       // null: requestQueue()
};

// Handles one request on the main thread and returns at once; the work goes on in timers and
// continuations. `finished` runs when the request has ended (answered or dropped).
void handle(const std::string& url, Monitor& monitor);
void handle(const std::string& url, MonitorAccess monitor, Context context, std::function<void()> finished = {});

}  // namespace Quendle::FixRequests
