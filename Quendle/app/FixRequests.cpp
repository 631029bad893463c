#include "Quendle/app/FixRequests.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <memory>

#include "Corvane/Json.h"
#include "Corvane/Rules.h"
#include "Corvane/Text.h"
#include "Corvane/platform/Platform.h"
#include "Quendle/core/agent/AgentRequests.h"
#include "Quendle/core/Actions.h"
#include "Quendle/app/Monitor.h"

namespace Quendle::AgentRequests {

namespace Platform = Corvane::Platform;
using Corvane::Action;
using Corvane::Finding;

namespace {

constexpr int kFirstSnapshotWaits = 40;
constexpr int kFirstSnapshotPause = 250;  // milliseconds
constexpr std::size_t kByLimit = 40;

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The characters a URL may hold as written: unreserved, reserved and percent escapes.
bool isWellFormed(std::string_view url) {
    for (std::size_t i = 0; i < url.size(); ++i) {
        const char c = url[i];
        if (c == '%') {
            if (i + 2 >= url.size() || hexValue(url[i + 1]) < 0 || hexValue(url[i + 2]) < 0) return false;
            i += 2;
            continue;
        }
        if (isAlpha(c) || isDigit(c)) continue;
        if (std::string_view("-._~:/?#[]@!$&'()*+,;=").find(c) == std::string_view::npos) return false;
    }
    return true;
}

// Percent escapes decoded; nothing when the result is not UTF-8 text.
std::optional<std::string> decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    if (!Corvane::Text::isValidUTF8(out)) return std::nullopt;
    return out;
}

std::string lowerFirstCharacter(const std::string& text) {
    const std::string first = Corvane::Text::prefixCharacters(text, 1);
    return Corvane::Text::lowercased(first) + text.substr(first.size());
}

class MessageBoxConfirmation : public Confirmation {
public:
    bool confirm(const Dialog& dialog) override {
        QMessageBox box;
        // The message is the title too: window lists and the window system name the dialog by it.
        box.setWindowTitle(QString::fromStdString(dialog.message));
        box.setText(QString::fromStdString(dialog.message));
        box.setInformativeText(QString::fromStdString(dialog.informative));
        QPushButton* allow = box.addButton(QString::fromStdString(dialog.allow), QMessageBox::AcceptRole);
        QPushButton* refuse = box.addButton(QString::fromStdString(dialog.refuse), QMessageBox::RejectRole);
        box.setDefaultButton(allow);
        box.setEscapeButton(refuse);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        box.show();
        box.raise();
        box.activateWindow();
        box.exec();
        return box.clickedButton() == allow;
    }
};

// One request from its checks to its answer file.
struct Request : std::enable_shared_from_this<Request> {
    MonitorAccess monitor;
    Context context;
    std::function<void()> finished;
    std::map<std::string, std::string> query;
    std::string req;
    std::string by;
    int waits = 0;

    void end() {
        if (finished) finished();
    }

    void answer(bool ok, const std::string& message) {
        const std::string text = Corvane::Json::tryCompact({{"ok", ok}, {"message", message}}).value_or("");
        Platform::writeFileAtomically(dir() + "/" + req + ".json", text, 0600);
        end();
    }

    void waitForFirstSnapshot() {
        if (waits < kFirstSnapshotWaits && !monitor.snapshot()) {
            ++waits;
            auto self = shared_from_this();
            context.after(kFirstSnapshotPause, [self] { self->waitForFirstSnapshot(); });
            return;
        }
        auto self = shared_from_this();
        monitor.refresh([self] { self->afterRefresh(); });
    }

    void afterRefresh() {
        const auto snapshot = monitor.snapshot();
        if (!snapshot) return answer(false, "Quendle couldn't measure the Mac.");
        const Corvane::Assessment assessment = Corvane::Rules::assess(*snapshot);
        std::vector<Finding> candidates = assessment.findings;
        if (assessment.restart) candidates.push_back(*assessment.restart);
        const std::string& id = query.at("id");
        const Finding* finding = nullptr;
        for (const Finding& f : candidates) {
            if (f.id == id) {
                finding = &f;
                break;
            }
        }
        if (!finding) return answer(false, "That fix isn't needed anymore. Call why_slow for the current ones.");
        if (!finding->action)
            return answer(false, "Quendle can't do \"" + finding->title + "\" itself. Tell the person how instead.");

        auto reason = query.find("reason");
        const Dialog dialog = dialogFor(*finding, by, reason == query.end() ? std::string() : reason->second);
        Confirmation& confirmation = context.confirmation ? *context.confirmation : messageBoxConfirmation();
        if (!confirmation.confirm(dialog))
            return answer(false, "The person said no. Don't ask again for this unless they bring it up.");

        auto self = shared_from_this();
        monitor.perform(*finding, [self](bool ok, const std::string& message) {
            self->answer(ok, ok ? "The person allowed it. " + message
                                : "The person allowed it, but it didn't work: " + message);
        });
    }
};

}  // namespace

std::optional<URLParts> parseURL(std::string_view url) {
    if (!isWellFormed(url)) return std::nullopt;
    URLParts parts;
    std::string_view rest = url;
    if (!rest.empty() && isAlpha(rest.front())) {
        std::size_t i = 1;
        while (i < rest.size() && (isAlpha(rest[i]) || isDigit(rest[i]) || rest[i] == '+' || rest[i] == '-' || rest[i] == '.'))
            ++i;
        if (i < rest.size() && rest[i] == ':') {
            parts.scheme = std::string(rest.substr(0, i));
            rest.remove_prefix(i + 1);
        }
    }
    if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    if (rest.substr(0, 2) == "//") {
        std::string_view authority = rest.substr(2, rest.find_first_of("/?", 2) - 2);
        if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
        if (!authority.empty() && authority.front() == '[') {
            authority = authority.substr(0, authority.find(']') + 1);
        } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
            authority = authority.substr(0, colon);
        }
        auto host = decode(authority);
        if (!host) return std::nullopt;
        parts.host = *host;
    }
    if (auto question = rest.find('?'); question != std::string_view::npos)
        parts.query = std::string(rest.substr(question + 1));
    return parts;
}

bool isFixURL(std::string_view url) {
    auto parts = parseURL(url);
    return parts && parts->scheme == "quendle" && parts->host == "fix";
}

std::map<std::string, std::string> queryItems(std::string_view url) {
    std::map<std::string, std::string> items;
    auto parts = parseURL(url);
    if (!parts || !parts->query) return items;
    std::string_view query = *parts->query;
    if (query.empty()) return items;
    for (;;) {
        const std::size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        const std::size_t equals = item.find('=');
        auto name = decode(item.substr(0, equals));
        auto value = equals == std::string_view::npos ? std::optional<std::string>("") : decode(item.substr(equals + 1));
        if (name) items.emplace(*name, value.value_or(""));  // emplace keeps the first of repeated names
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return items;
}

bool isUUID(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != '-' : hexValue(text[i]) < 0) return false;
    }
    return true;
}

std::string allowButton(const Action& action) {
    switch (action.kind) {
        case Action::Kind::shutDownSimulators: return "Shut Down";
        case Action::Kind::quitApp: return "Quit";
        case Action::Kind::unloadOllama: return "Unload";
        case Action::Kind::stopProcesses: return "Close";
        case Action::Kind::restartDocker: return "Restart";
        case Action::Kind::quitDocker: return "Quit";
        case Action::Kind::openStorageSettings: return "Open";
    }
    return "Allow";
}

Dialog dialogFor(const Finding& finding, const std::string& by, const std::string& reason) {
    Dialog dialog;
    dialog.message = by + " is asking Quendle to " + lowerFirstCharacter(finding.title);
    dialog.informative = finding.action ? Actions::confirmQuestion(*finding.action) : std::string();
    if (finding.impactLabel.rfind("frees", 0) == 0)
        dialog.informative += " It " + finding.impactLabel + " " + finding.impact + ".";
    if (!reason.empty()) dialog.informative += "\n\n" + by + " says: " + reason;
    dialog.allow = finding.action ? allowButton(*finding.action) : std::string();
    return dialog;
}

Confirmation& messageBoxConfirmation() {
    static MessageBoxConfirmation confirmation;
    return confirmation;
}

MonitorAccess MonitorAccess::of(Monitor& monitor) {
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

void handle(const std::string& url, MonitorAccess monitor, Context context, std::function<void()> finished) {
    auto request = std::make_shared<Request>();
    request->monitor = std::move(monitor);
    request->context = std::move(context);
    request->finished = std::move(finished);
    if (!request->context.after) {
        request->context.after = [](int milliseconds, std::function<void()> work) {
            QTimer::singleShot(milliseconds, QCoreApplication::instance(), std::move(work));
        };
    }
    request->query = queryItems(url);
    const auto& q = request->query;

    // Dropped without a trace unless, in this order: a UUID req, the exact token, an id.
    auto req = q.find("req");
    if (req == q.end() || !isUUID(req->second)) return request->end();
    auto token = q.find("token");
    if (token == q.end() || token->second != AgentRequests::token()) return request->end();
    if (q.find("id") == q.end()) return request->end();
    request->req = req->second;

    auto by = q.find("by");
    request->by = by == q.end() ? "An AI agent" : Corvane::Text::prefixCharacters(by->second, kByLimit);
    request->waitForFirstSnapshot();
}

}  // namespace Quendle::AgentRequests
