#pragma once
// Fix requests, app side: checks an agent's quendle://fix URL, measures afresh, finds the fix
// among the current findings, asks the person in a dialog that names the agent, runs the fix when
// allowed and writes the answer file the agent is waiting for. A request that fails the checks
// leaves no dialog and no file.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Corvane/Snapshot.h"
#include "Corvane/Verdict.h"

namespace Quendle {
class Monitor;
}

namespace Quendle::AgentRequests {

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

// The confirmation dialog's texts; the first button is the default.
struct Dialog {
    std::string message;
    std::string informative;
    std::string allow;                     // the first button
    std::string refuse = "Don't Allow";    // the second
    bool operator==(const Dialog&) const = default;
};

// The first button's title for the fix's kind.
std::string allowButton(const Corvane::Action& action);
// The dialog for `finding` (which has an action), asked for by `by` with an optional reason.
Dialog dialogFor(const Corvane::Finding& finding, const std::string& by, const std::string& reason);

// Asks the person; true when they chose the first button.
class Confirmation {
public:
    virtual ~Confirmation() = default;
    virtual bool confirm(const Dialog& dialog) = 0;
};
// The real one: a modal message box brought to the front.
Confirmation& messageBoxConfirmation();

// What a request needs of the monitor.
struct MonitorAccess {
    std::function<std::optional<Corvane::Snapshot>()> snapshot;
    std::function<void(std::function<void()> done)> refresh;
    std::function<void(const Corvane::Finding&, std::function<void(bool ok, std::string message)> done)> perform;

    static MonitorAccess of(Monitor& monitor);
};

// How a request waits and asks; tests replace these.
struct Context {
    Confirmation* confirmation = nullptr;                          // null: messageBoxConfirmation()
    std::function<void(int milliseconds, std::function<void()>)> after;  // null: a main-thread timer
};

// Handles one request on the main thread and returns at once; the work goes on in timers and
// continuations. `finished` runs when the request has ended (answered or dropped).
void handle(const std::string& url, Monitor& monitor);
void handle(const std::string& url, MonitorAccess monitor, Context context, std::function<void()> finished = {});

}  // namespace Quendle::AgentRequests
