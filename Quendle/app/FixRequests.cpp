#include "Quendle/app/FixRequests.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "Corvane/Json.h"
#include "Corvane/Rules.h"
#include "Corvane/Text.h"
#include "Corvane/platform/Platform.h"
#include "Quendle/core/agent/AgentRequests.h"
#include "Quendle/core/Actions.h"
#include "Quendle/app/Later.h"
#include "Quendle/app/Monitor.h"
#include "Quendle/app/Woosh.h"

namespace Quendle::FixRequests {

namespace Platform = Corvane::Platform;
using Corvane::Action;
using Corvane::Finding;

namespace {

constexpr int kFirstSnapshotWaits = 40;
constexpr int kFirstSnapshotPause = 250;  // milliseconds
constexpr std::size_t kByLimit = 40;
constexpr int kMarksPerCharacter = 3;  // combining marks kept on one character of an agent's text
constexpr std::size_t kLongWord = 24;  // characters; a longer word of an agent's text breaks anywhere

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

// Agent text laid out within its own lines: marks stacked past a few on one character (which
// would paint over the lines above and below) are dropped, and a word too long for a line may
// break between any two of its characters (a zero-width space between them) instead of running
// past the dialog's edge.
std::string withinItsLines(const std::string& text) {
    const QString in = QString::fromStdString(text);
    std::vector<QString> word;  // the characters of the word being read
    bool halfFlag = false;      // the word ends in a regional indicator that waits for its pair
    QString out;
    auto endWord = [&] {
        const QString gap = word.size() > kLongWord ? QStringLiteral("\u200B") : QString();
        for (std::size_t k = 0; k < word.size(); ++k) out += (k > 0 ? gap : QString()) + word[k];
        word.clear();
        halfFlag = false;
    };
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, in);
    for (qsizetype start = 0, end; (end = characters.toNextBoundary()) > 0; start = end) {
        QString character;
        int marks = 0;
        for (char32_t c : QStringView(in).mid(start, end - start).toUcs4()) {
            const QChar::Category category = QChar::category(c);
            const bool mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
                              category == QChar::Mark_Enclosing;
            if (mark && ++marks > kMarksPerCharacter) continue;
            character += QString::fromUcs4(&c, 1);
        }
        // Two regional indicators make one flag, whether or not the boundaries say so.
        const bool indicator = character.size() == 2 && QChar::surrogateToUcs4(character[0], character[1]) >= 0x1F1E6 &&
                               QChar::surrogateToUcs4(character[0], character[1]) <= 0x1F1FF;
        if (character.size() == 1 && character.front().isSpace()) {
            endWord();
            out += character;
        } else if (indicator && halfFlag) {
            word.back() += character;
            halfFlag = false;
        } else {
            word.push_back(character);
            halfFlag = indicator;
        }
    }
    endWord();
    return out.toStdString();
}

std::string lowerFirstCharacter(const std::string& text) {
    const std::string first = Corvane::Text::prefixCharacters(text, 1);
    return Corvane::Text::lowercased(first) + text.substr(first.size());
}

// The first button of a box: held back until the box has been in front for a while, so that a
// key or a click meant for another window can never choose it. While held it is disabled and
// Return, Enter and Space do nothing anywhere in the box; Escape and the other button work
// throughout. A key held down repeats and never counts: it was pressed for something else, or
// not just now.
class FirstButtonGuard : public QObject {
public:
    FirstButtonGuard(QMessageBox* box, QPushButton* button) : QObject(box), box_(box), button_(button) {
        timer_.setSingleShot(true);
        timer_.setInterval(kFirstButtonDelay);
        connect(&timer_, &QTimer::timeout, this, [this] { release(); });
        button_->setEnabled(false);
        box->installEventFilter(this);
        for (QPushButton* b : box->findChildren<QPushButton*>()) b->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::WindowActivate:
                if (!button_->isEnabled()) timer_.start();
                break;
            case QEvent::WindowDeactivate: hold(); break;
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                auto* key = static_cast<QKeyEvent*>(event);
                if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) moved_ = true;
                const bool chooses =
                    key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
                if (chooses && (key->isAutoRepeat() || !button_->isEnabled())) return true;
                break;
            }
            default: break;
        }
        return false;
    }

private:
    void hold() {
        timer_.stop();
        button_->setEnabled(false);
    }
    void release() {
        button_->setEnabled(true);
        // Unless the person moved on to the other button, Return chooses this one again.
        box_->setDefaultButton(button_);
        if (!moved_) button_->setFocus(Qt::OtherFocusReason);
    }

    QMessageBox* box_;
    QPushButton* button_;
    QTimer timer_;
    bool moved_ = false;  // the person has moved the focus with Tab
};

// The agent's paragraph in a label of its own under the box's informative text, a blank line
// apart, wrapped to the width the box's own texts give it. A label paints only inside itself, so
// no mark or glyph of the agent's text reaches the lines above.
void addSaid(QMessageBox* box, QLabel* informative, const QString& said) {
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    auto* buttons = box->findChild<QDialogButtonBox*>();
    const int index = grid ? grid->indexOf(informative) : -1;
    if (index < 0 || !buttons || grid->indexOf(buttons) < 0) {
        box->setInformativeText(box->informativeText() + QStringLiteral("\n\n") + said);
        return;
    }
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    auto* label = new QLabel(said, box);
    label->setObjectName(QStringLiteral("quendle_msgbox_saidlabel"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(informative->textInteractionFlags());
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    const QMargins around = informative->contentsMargins();
    informative->setContentsMargins(around.left(), around.top(), around.right(), 0);
    label->setContentsMargins(around.left(), label->fontMetrics().lineSpacing(), around.right(), around.bottom());
    grid->removeWidget(buttons);
    grid->addWidget(label, row + rows, column, 1, columns);
    grid->addWidget(buttons, row + rows + 1, 0, 1, grid->columnCount());
}

class MessageBoxConfirmation : public Confirmation {
public:
    void confirm(const Dialog& dialog, std::function<void(bool)> answered) override {
        auto* box = new QMessageBox;
        box->setAttribute(Qt::WA_DeleteOnClose);
        // The message is the title too: window lists and the window system name the dialog by it.
        box->setWindowTitle(QString::fromStdString(dialog.message));
        // Agents choose part of these texts: they are shown as written, never as markup.
        box->setTextFormat(Qt::PlainText);
        box->setText(QString::fromStdString(dialog.message));
        const std::string said = dialog.said.empty() ? std::string() : "\n\n" + dialog.said;
        const bool apart = !said.empty() && dialog.informative.size() > said.size() &&
                           dialog.informative.compare(dialog.informative.size() - said.size(), said.size(), said) == 0;
        box->setInformativeText(QString::fromStdString(
            apart ? dialog.informative.substr(0, dialog.informative.size() - said.size()) : dialog.informative));
        auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        if (informative) informative->setTextFormat(Qt::PlainText);
        // As a system alert shows it: the app's icon beside the texts, the message set in bold
        // above the informative text.
        const int iconSize = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
        const qreal ratio = box->devicePixelRatioF();
        QPixmap icon = QPixmap::fromImage(Woosh::appIcon(qRound(iconSize * ratio)));
        icon.setDevicePixelRatio(ratio);
        box->setIconPixmap(icon);
        if (auto* message = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            QFont bold = message->font();
            bold.setBold(true);
            message->setFont(bold);
        }
        if (apart && informative) addSaid(box, informative, QString::fromStdString(dialog.said));
        QPushButton* allow = box->addButton(QString::fromStdString(dialog.allow), QMessageBox::AcceptRole);
        QPushButton* refuse = box->addButton(QString::fromStdString(dialog.refuse), QMessageBox::RejectRole);
        box->setDefaultButton(allow);
        box->setEscapeButton(refuse);
        new FirstButtonGuard(box, allow);
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
        box->setWindowModality(Qt::ApplicationModal);
        QObject::connect(box, &QMessageBox::finished, box,
                         [box, allow, answered = std::move(answered)] { answered(box->clickedButton() == allow); });
        box->show();
        box->raise();
        box->activateWindow();
    }
};

// Answer files that no agent collected within a day: an agent that gave up on its wait may still
// come back for its answer before then.
constexpr double kAnswerKeep = 24 * 60 * 60;  // seconds

void removeUncollectedAnswers(const std::string& folder) {
    const double cutoff = Corvane::now() + Corvane::kReferenceDateOffset - kAnswerKeep;
    for (const Platform::FolderFile& file : Platform::regularFiles(folder)) {
        const std::string_view name = file.name;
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

    void end() {
        leaveTurn();
        if (finished) finished();
    }

    void leaveTurn() {
        if (!asking) return;
        asking = false;
        context.queue->next();
    }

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
        Confirmation& confirmation = context.confirmation ? *context.confirmation : messageBoxConfirmation();
        auto self = shared_from_this();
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

std::optional<URLParts> parseURL(std::string_view url) {
    if (!isWellFormed(url)) return std::nullopt;
    URLParts parts;
    std::string_view rest = url;
    if (!rest.empty() && isAlpha(rest.front())) {
        std::size_t i = 1;
        while (i < rest.size() &&
               (isAlpha(rest[i]) || isDigit(rest[i]) || rest[i] == '+' || rest[i] == '-' || rest[i] == '.'))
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
        auto value =
            equals == std::string_view::npos ? std::optional<std::string>("") : decode(item.substr(equals + 1));
        if (name) items.emplace(*name, value.value_or(""));  // emplace keeps the first of repeated names
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return items;
}

std::string uuidKey(std::string_view uuid) {
    std::string key(uuid);
    for (char& c : key)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return key;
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

std::string isolated(std::string_view agentText) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    const std::string text = Corvane::Text::withoutControls(agentText);
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto [codePoint, length] = Corvane::Text::codePointAt(text, i);
        const bool explicitDirection = (codePoint >= 0x202A && codePoint <= 0x202E) ||  // embeddings, overrides
                                       (codePoint >= 0x2066 && codePoint <= 0x2069);    // isolates
        if (explicitDirection)
            out += replacement;
        else
            out.append(text, i, length);
        i += length;
    }
    return "\xE2\x81\xA8" + withinItsLines(out) + "\xE2\x81\xA9";  // FIRST STRONG ISOLATE ... POP
}

Dialog dialogFor(const Finding& finding, const std::string& by, const std::string& reason) {
    Dialog dialog;
    dialog.message = isolated(by) + " is asking Quendle to " + lowerFirstCharacter(finding.title);
    dialog.informative = finding.action ? Actions::confirmQuestion(*finding.action) : std::string();
    if (finding.impactLabel.rfind("frees", 0) == 0)
        dialog.informative += " It " + finding.impactLabel + " " + finding.impact + ".";
    if (!reason.empty()) {
        dialog.said = isolated(by) + " says: " + isolated(reason);
        dialog.informative += "\n\n" + dialog.said;
    }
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

bool RequestQueue::take(const std::string& req) { return taken_.insert(req).second; }

bool RequestQueue::admit(std::shared_ptr<Request> request) {
    if (!busy_) {
        busy_ = true;
        request->start();
        return true;
    }
    if (waiting_.size() >= kWaitingLimit) return false;
    waiting_.push_back(std::move(request));
    return true;
}

void RequestQueue::next() {
    busy_ = false;
    if (waiting_.empty()) return;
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
    request->query = queryItems(url);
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
    if (!request->context.queue->take(uuidKey(req->second))) return request->end();

    auto by = q.find("by");
    request->by = by == q.end() ? "An AI agent" : Corvane::Text::prefixCharacters(by->second, kByLimit);
    // One dialog at a time: a request whose turn has not come waits, from its measurement on;
    // one for which no place is left hears so at once.
    if (!request->context.queue->admit(request)) request->answer(false, kBusy);
}

}  // namespace Quendle::FixRequests
