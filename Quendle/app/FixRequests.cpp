/*
 * Carries an agent's fix URL through checks, a queue, a fresh measurement, the person's decision
 * and the fix, and leaves the result in an answer file. The work runs as a chain of callbacks on a
 * Request, each holding a shared_ptr to it, so the request lives as long as something is still
 * pending. RequestQueue gives one request at a time the turn to ask; leaveTurn() hands it on, when
 * the dialog has been answered or when the request ends before that. Ways out of the chain go
 * through end(), which also reports to the caller.
 */
#include "Quendle/app/FixRequests.h"

#include <QPointer>

#include <cstdio>
#include <map>
#include <memory>

#include "Corvane/Json.h"
#include "Corvane/Rules.h"
#include "Corvane/Text.h"
#include "Corvane/platform/Platform.h"
#include "Quendle/app/FixRequestDialog.h"
#include "Quendle/app/Later.h"
#include "Quendle/app/Monitor.h"
#include "Quendle/core/Actions.h"
#include "Quendle/core/agent/AgentRequests.h"
#include "Quendle/core/agent/AgentText.h"
#include "Quendle/core/agent/FixURL.h"

namespace Quendle::FixRequests {

namespace Platform = Corvane::Platform;
using AgentRequests::isUUID;
using Corvane::Finding;

namespace {

// Together 40 pauses of 250 ms: about 10 seconds for a first measurement, after which the request
// goes on to its own refresh anyway.
constexpr int kFirstSnapshotWaits = 40;
constexpr int kFirstSnapshotPause = 250;  // milliseconds
constexpr std::size_t kByLimit = 40;

// Cuts by character, not by byte, so a first letter of several bytes is lowered whole and the rest
// follows it unchanged: "Quit Notes" becomes "quit Notes" inside the dialog's sentence.
std::string lowerFirstCharacter(const std::string& text) {
    const std::string first = Corvane::Text::prefixCharacters(text, 1);
    return Corvane::Text::lowercased(first) + text.substr(first.size());
}

// Answer files that no agent collected within a day: an agent that gave up on its wait may still
// come back for its answer before then.
constexpr double kAnswerKeep = 24 * 60 * 60;  // seconds

void removeUncollectedAnswers(const std::string& folder) {
    // The offset brings now() to the time scale of the files' modification times; without it the
    // comparison below would mix two epochs.
    const double cutoff = Corvane::now() + Corvane::kReferenceDateOffset - kAnswerKeep;
    for (const Platform::FolderFile& file : Platform::regularFiles(folder)) {
        const std::string_view name = file.name;
        // The length, 36 characters of UUID and 5 of ".json", is tested first because substr(36)
        // throws on a shorter name. Files named otherwise stay, whatever their age.
        const bool isAnswer = name.size() == 36 + 5 && name.substr(36) == ".json" && isUUID(name.substr(0, 36));
        if (isAnswer && file.modified < cutoff) Platform::removeFile(folder + "/" + file.name);
    }
}

const char* const kBusy =
    "The person is being asked about other fixes right now. Ask again later if it's still needed.";

}  // namespace

// One request from its checks to its answer file.
struct Request : std::enable_shared_from_this<Request> {
    MonitorAccess monitor;
    Context context;
    std::function<void()> finished;
    std::map<std::string, std::string> query;
    std::string req;  // as received: it names the answer file the agent waits for
    std::string by;
    int waits = 0;
    bool asking = false;  // holds the queue's turn

    // Also serves requests dropped before they had a turn: leaveTurn() then does nothing and only
    // `finished` runs.
    void end() {
        leaveTurn();
        if (finished) finished();
    }

    // An allowed or refused request comes here twice, from decided() and again from end(). The
    // flag lets only the first call move the queue; a second next() would start another request
    // while one is still asking. It is cleared before next(), which may start the following
    // request at once.
    void leaveTurn() {
        if (!asking) return;
        asking = false;
        context.queue->next();
    }

    // The file is written before end(), so `finished` finds it in place. The folder is looked up
    // again here, as it may have changed since handle() checked it; with a problem no file is
    // written, but the request still ends and gives up its turn.
    void answer(bool ok, const std::string& message) {
        const std::string text = Corvane::Json::tryCompact({{"ok", ok}, {"message", message}}).value_or("");
        const AgentRequests::Folder folder = AgentRequests::folder();
        if (folder.problem.empty()) {
            removeUncollectedAnswers(folder.path);
            Platform::writeFileAtomically(folder.path + "/" + req + ".json", text, 0600);
        }
        end();
    }

    // From the wait for a first measurement on; the queue calls it when this request's turn comes.
    void start() {
        asking = true;
        waitForFirstSnapshot();
    }

    void waitForFirstSnapshot() {
        if (waits < kFirstSnapshotWaits && !monitor.snapshot()) {
            ++waits;
            auto self = shared_from_this();
            context.after(kFirstSnapshotPause, [self] { self->waitForFirstSnapshot(); });
            return;
        }
        // Reached with or without a snapshot. Even an existing one is measured anew, so that the
        // fix is judged by the present state; afterRefresh() answers when there is still none.
        auto self = shared_from_this();
        monitor.refresh([self] { self->afterRefresh(); });
    }

    void afterRefresh() {
        const auto snapshot = monitor.snapshot();
        if (!snapshot) return answer(false, "Quendle couldn't measure the Mac.");
        const Corvane::Assessment assessment = Corvane::Rules::assess(*snapshot);
        std::vector<Finding> candidates = assessment.findings;
        // The assessment keeps the restart finding apart from the others, so it is added here for
        // its id to be found too.
        if (assessment.restart) candidates.push_back(*assessment.restart);
        // at() cannot throw here: handle() drops a request without an id before it reaches the
        // queue.
        const std::string& id = query.at("id");
        const Finding* found = nullptr;
        for (const Finding& f : candidates) {
            if (f.id == id) {
                found = &f;
                break;
            }
        }
        if (!found) return answer(false, "That fix isn't needed anymore. Call why_slow for the current ones.");
        if (!found->action)
            return answer(false, "Quendle can't do \"" + found->title + "\" itself. Tell the person how instead.");

        auto reason = query.find("reason");
        const std::string said = reason == query.end()
                                     ? std::string()
                                     : Corvane::Text::prefixCharacters(reason->second, AgentRequests::kReasonLimit);
        const Dialog dialog = dialogFor(*found, by, said);
        Confirmation& confirmation = context.confirmation ? *context.confirmation : dialogConfirmation();
        auto self = shared_from_this();
        // The finding is captured by copy: `found` points into the local candidates, which are
        // gone by the time the person answers.
        confirmation.confirm(dialog, [self, finding = *found](bool allowed) { self->decided(finding, allowed); });
    }

    void decided(const Finding& finding, bool allowed) {
        leaveTurn();  // the dialog has closed: the next request may ask while this fix runs
        if (!allowed) return answer(false, "The person said no. Don't ask again for this unless they bring it up.");
        auto self = shared_from_this();
        monitor.perform(finding, [self](bool ok, const std::string& message) {
            self->answer(
                ok, ok ? "The person allowed it. " + message : "The person allowed it, but it didn't work: " + message);
        });
    }
};

// For the title "Quit Notes" and the agent "Helper" the message reads "Helper is asking Quendle to
// quit Notes". Without an action the question and the first button's text stay empty.
Dialog dialogFor(const Finding& finding, const std::string& by, const std::string& reason) {
    Dialog dialog;
    dialog.message = AgentText::isolated(by) + " is asking Quendle to " + lowerFirstCharacter(finding.title);
    dialog.informative = finding.action ? Actions::confirmQuestion(*finding.action) : std::string();
    // A prefix test: the label "frees" with the impact "2 GB" adds " It frees 2 GB.", while a
    // label that starts otherwise adds nothing.
    if (finding.impactLabel.rfind("frees", 0) == 0)
        dialog.informative += " It " + finding.impactLabel + " " + finding.impact + ".";
    if (!reason.empty()) {
        dialog.said = AgentText::isolated(by) + " says: " + AgentText::isolated(reason);
        // FixRequestDialog looks for exactly this ending, a blank line and then `said`, to move
        // the paragraph into its own label. Text added after it, or another separator, would leave
        // the agent's words in the app's label.
        dialog.informative += "\n\n" + dialog.said;
    }
    dialog.allow = finding.action ? Actions::confirmTitle(finding.action->kind) : std::string();
    return dialog;
}

MonitorAccess MonitorAccess::of(Monitor& monitor) {
    // The closures may outlive the monitor, since a request waits on timers and on the person. The
    // QPointer turns null when the monitor is destroyed, and each closure tests it before use.
    QPointer<Monitor> m(&monitor);
    MonitorAccess access;
    access.snapshot = [m]() -> std::optional<Corvane::Snapshot> {
        if (!m) return std::nullopt;
        return m->snapshot();
    };
    access.refresh = [m](std::function<void()> done) {
        if (m) m->refresh(std::move(done));
    };
    access.perform = [m](const Finding& finding, std::function<void(bool, std::string)> done) {
        if (m) m->perform(finding, [done](Monitor::Outcome outcome) { done(outcome.ok, outcome.message); });
    };
    return access;
}

void handle(const std::string& url, Monitor& monitor) { handle(url, MonitorAccess::of(monitor), Context{}); }

// A req is never removed from the set, not even when its request is turned away for lack of a
// place: asking again later takes a new req.
bool RequestQueue::take(const std::string& req) { return taken_.insert(req).second; }

bool RequestQueue::admit(std::shared_ptr<Request> request) {
    if (!busy_) {
        // Set before start(), which can run through to next() before it returns; set afterwards,
        // it would mark the queue busy with nobody asking.
        busy_ = true;
        request->start();
        return true;
    }
    // One asks and eight wait, so a tenth request is refused.
    if (waiting_.size() >= kWaitingLimit) return false;
    waiting_.push_back(std::move(request));
    return true;
}

void RequestQueue::next() {
    busy_ = false;
    if (waiting_.empty()) return;
    // Taken out of the deque before start(), which may come back into next() and must not find the
    // same request at the front. The local pointer keeps it alive meanwhile.
    std::shared_ptr<Request> request = std::move(waiting_.front());
    waiting_.pop_front();
    busy_ = true;
    request->start();
}

RequestQueue& requestQueue() {
    static RequestQueue queue;
    return queue;
}

void handle(const std::string& url, MonitorAccess monitor, Context context, std::function<void()> finished) {
    auto request = std::make_shared<Request>();
    request->monitor = std::move(monitor);
    request->context = std::move(context);
    request->finished = std::move(finished);
    if (!request->context.after) {
        request->context.after = [](int milliseconds, std::function<void()> work) {
            Later::schedule(milliseconds, nullptr, std::move(work));
        };
    }
    if (!request->context.queue) request->context.queue = &requestQueue();
    request->query = AgentRequests::queryItems(url);
    const auto& q = request->query;

    // Dropped without a trace unless, in this order: a UUID req, the exact token, an id; and
    // unless the req is new in any spelling: a request is answered once. An agent folder someone
    // else could change is not read at all (the token might be theirs): the person hears why.
    auto req = q.find("req");
    if (req == q.end() || !isUUID(req->second)) return request->end();
    if (const AgentRequests::Folder folder = AgentRequests::folder(); !folder.problem.empty()) {
        std::fprintf(stderr, "%s\n", folder.problem.c_str());
        return request->end();
    }
    auto token = q.find("token");
    if (token == q.end() || token->second != AgentRequests::token()) return request->end();
    if (q.find("id") == q.end()) return request->end();
    request->req = req->second;
    // Comes after the token and id checks, so a URL that fails those does not use up its req.
    if (!request->context.queue->take(AgentRequests::uuidKey(req->second))) return request->end();

    auto by = q.find("by");
    request->by = by == q.end() ? "An AI agent" : Corvane::Text::prefixCharacters(by->second, kByLimit);
    // One dialog at a time: a request whose turn has not come waits, from its measurement on;
    // one for which no place is left hears so at once.
    if (!request->context.queue->admit(request)) request->answer(false, kBusy);
}

}  // namespace Quendle::FixRequests
