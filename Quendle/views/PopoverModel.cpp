/*
 * Keeps one record of everything the popover shows, shown_, and rebuilds it whole whenever
 * something it depends on changes. Signals from the monitor, the stored details switch and the
 * model's own copy marks all lead to update(), which computes the next record, swaps it in, brings
 * the keyed lists up to date and then signals the fields that differ. User actions go the other
 * way: they look up a recommendation by id and hand it to the monitor or the clipboard. The
 * monitor may be absent at any time, so every path from the QML checks for it before use.
 */
#include "Quendle/views/PopoverModel.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlEngine>

#include "Corvane/AIPrompt.h"
#include "Corvane/Format.h"
#include "Corvane/platform/Platform.h"
#include "Quendle/core/Actions.h"
#include "Quendle/app/Later.h"
#include "Quendle/app/Monitor.h"
#include "Quendle/views/CardKit.h"
#include "Quendle/views/Defaults.h"
#include "Quendle/views/Popover.h"
#include "Quendle/views/Settings.h"
#include "Quendle/views/Recommendation.h"
#include "Quendle/views/Visual.h"
#include "Quendle/views/ViewSupport.h"

namespace Quendle {

using ViewSupport::q;

namespace {

// Returns a pointer into the diagnosis the monitor holds, so it must be used at once and not kept
// across a new diagnosis. Null means that there is no monitor, no diagnosis or no such id, which
// happens when a card is pressed just as its recommendation goes away.
const Corvane::Finding* findRecommendation(const Monitor* monitor, const QString& id) {
    if (!monitor || !monitor->diagnosis()) return nullptr;
    const std::string key = id.toStdString();
    for (const auto& f : monitor->diagnosis()->recommendations)
        if (f.id == key) return &f;
    return nullptr;
}

void putOnClipboard(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(text));
}
}  // namespace

PopoverModel::PopoverModel(QObject* parent)
    : QObject(parent),
      sections_(new KeyedList(this)),
      recommendations_(new CardList(this)),
      measurements_(new MeasurementsModel(this)),
      login_(new LoginSwitch(this)) {
    // The details switch is the user default; whoever flips it, every popover follows.
    connect(&Defaults::shared(), &Defaults::showDetailsChanged, this, &PopoverModel::update);
    // Fills shown_ before any monitor is set, so the first bindings read the waiting texts instead
    // of empty fields.
    update();
}

PopoverModel::~PopoverModel() {
    // A Repeater's delegates are deleted on the next turn of the event loop, so they outlive this
    // model, which the popover declares after its Repeaters. What they read from it goes on that
    // turn too, after them: none of them is ever left reading a null object.
    for (QObject* given : std::initializer_list<QObject*>{measurements_, login_}) {
        // Without a parent they are no longer among the children that QObject's destructor deletes
        // right away, which leaves their deletion to deleteLater().
        given->setParent(nullptr);
        given->deleteLater();
    }
}

Monitor* PopoverModel::monitor() const { return monitor_.data(); }

void PopoverModel::setMonitor(Monitor* monitor) {
    if (monitor == monitor_) return;
    // Only connections to the previous monitor are in this list. The one to the stored details
    // switch, made in the constructor, must survive a change of monitor.
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    monitor_ = monitor;
    measurements_->setMonitor(monitor);
    if (monitor) login_->setDemo(monitor->isDemo());
    if (monitor) {
        for (auto signal : {&Monitor::snapshotChanged, &Monitor::diagnosisChanged, &Monitor::modelStateChanged,
                            &Monitor::lastUpdatedChanged, &Monitor::isRefreshingChanged, &Monitor::noteChanged,
                            &Monitor::actionStatesChanged})
            connections_ << connect(monitor, signal, this, &PopoverModel::update);
        // Queued, so that update() runs on a later turn of the event loop, once the monitor's
        // destructor is over, and not in the middle of it.
        connections_ << connect(monitor, &QObject::destroyed, this, &PopoverModel::update, Qt::QueuedConnection);
    }
    // Comes before monitorChanged, so whoever reacts to that signal already reads the new
    // monitor's values.
    update();
    emit monitorChanged();
}

// Safe to call as often as needed: a pass that finds nothing new emits none of the change signals
// below.
void PopoverModel::update() {
    const Monitor* m = monitor_;
    // Named empty values that outlive the call give the references below something to bind to when
    // there is no monitor.
    static const std::optional<Corvane::Snapshot> noSnapshot;
    static const std::optional<Corvane::Diagnosis> noDiagnosis;
    static const std::optional<std::string> noNote;
    const auto& snapshot = m ? m->snapshot() : noSnapshot;
    const auto& diagnosis = m ? m->diagnosis() : noDiagnosis;
    const auto& note = m ? m->note() : noNote;

    Shown next;
    next.headline = q(Popover::headline(diagnosis));
    next.hasSnapshot = snapshot.has_value();
    next.hasDiagnosis = diagnosis.has_value();
    next.note = note ? q(*note) : QString();
    if (diagnosis && diagnosis->restart) {
        const auto& f = *diagnosis->restart;
        // The braces fill the fields by position, so their order must match the struct's. The last
        // text joins title, detail and impact into one sentence and uses the detail as it came,
        // without keepingUnits.
        next.restart = {q(f.id), q(f.title), q(CardKit::keepingUnits(f.detail)), q(f.impact),
                        q(f.title + ", " + f.detail + ", In swap " + f.impact)};
    }
    if (m)
        for (const auto& k : Popover::featuredKeys(diagnosis, snapshot)) next.featuredKeys << q(k);
    next.severe = m && Popover::severe(diagnosis);
    // Locale and time zone are read anew on every pass, so a change to either shows up with the
    // next update.
    next.statusLine = q(Popover::statusLine(copied_, m ? m->lastUpdated() : std::nullopt, QLocale::system(),
                                            QTimeZone::systemTimeZone()));
    next.sourceLine = q(m ? Popover::sourceLine(m->modelState(), diagnosis)
                          : Popover::sourceLine(Corvane::ModelState::current(), std::nullopt));
    next.isRefreshing = m && m->isRefreshing();
    next.copied = copied_;
    next.showDetails = Defaults::shared().showDetails();

    const auto namesOf = [&](bool details) {
        QStringList out;
        for (auto s : Popover::sections(snapshot, diagnosis, note, details)) {
            const auto n = Popover::name(s);
            // A string_view need not end in a null character, so the length is passed along. The
            // names are plain ASCII, which Latin-1 covers.
            out << QString::fromLatin1(n.data(), qsizetype(n.size()));
        }
        return out;
    };
    const QStringList names = namesOf(next.showDetails);
    const QStringList without = namesOf(false);
    // What the open list has and the closed one lacks: vitals, topUsers and extras once there is a
    // snapshot. Without one both lists hold just firstLook, so this stays empty. It is worked out
    // whether or not the details are open.
    for (const auto& n : namesOf(true))
        if (!without.contains(n)) next.detailSections << n;
    QList<CardList::Card> cards;
    QStringList ids;
    // A repeated id gives one card, made from its first finding. That is also the one
    // findRecommendation() returns, so a button acts on what its card shows.
    if (diagnosis)
        for (const auto& f : diagnosis->recommendations)
            if (!ids.contains(q(f.id))) {
                ids << q(f.id);
                cards << card(f);
            }

    // The new record is in place before the lists change and the signals go out, so a handler that
    // reads a property gets the new value. The old one is kept for the comparisons below.
    const Shown before = std::exchange(shown_, std::move(next));
    sections_->setKeys(names);
    recommendations_->setRows(cards);
    measurements_->setFeatured(shown_.featuredKeys);
    // Takes a pointer to a field and the signal that belongs to it. A new field in Shown needs its
    // own line below, or the QML will not hear of its changes.
    const auto announce = [&](auto field, void (PopoverModel::*changed)()) {
        if (!(before.*field == shown_.*field)) emit(this->*changed)();
    };
    announce(&Shown::headline, &PopoverModel::headlineChanged);
    announce(&Shown::hasSnapshot, &PopoverModel::hasSnapshotChanged);
    announce(&Shown::hasDiagnosis, &PopoverModel::hasDiagnosisChanged);
    announce(&Shown::note, &PopoverModel::noteChanged);
    announce(&Shown::restart, &PopoverModel::restartChanged);
    announce(&Shown::featuredKeys, &PopoverModel::featuredKeysChanged);
    announce(&Shown::severe, &PopoverModel::severeChanged);
    announce(&Shown::statusLine, &PopoverModel::statusLineChanged);
    announce(&Shown::sourceLine, &PopoverModel::sourceLineChanged);
    announce(&Shown::isRefreshing, &PopoverModel::isRefreshingChanged);
    announce(&Shown::copied, &PopoverModel::copiedChanged);
    announce(&Shown::showDetails, &PopoverModel::showDetailsChanged);
    announce(&Shown::detailSections, &PopoverModel::detailSectionsChanged);
}

void PopoverModel::schedule(int milliseconds, std::function<void()> action) {
    Later::schedule(milliseconds, this, std::move(action));
}

QString PopoverModel::versionLine() const { return q(Settings::versionLine(QUENDLE_VERSION)); }

// Writes the stored value alone. This model follows through showDetailsChanged, connected in the
// constructor, just like any other popover.
void PopoverModel::setShowDetails(bool show) { Defaults::shared().setShowDetails(show); }

// Needs a monitor, which it doesn't check. update() calls it only for findings of a diagnosis, and
// that takes a monitor to come from.
CardList::Card PopoverModel::card(const Corvane::Finding& f) const {
    std::optional<Monitor::ActionState> state;
    // No entry for the id means that no action state exists, and actionRow() is given an empty
    // optional.
    if (const auto it = monitor_->actionStates().find(f.id); it != monitor_->actionStates().end()) state = it->second;
    const auto row = Recommendation::actionRow(f, state);
    CardList::Card out;
    out.id = q(f.id);
    out.title = q(f.title);
    out.detail = q(CardKit::keepingUnits(f.detail));
    out.impact = q(f.impact);
    out.impactLabel = q(Recommendation::impactLabelShown(f.impactLabel));
    out.accessibility = q(Recommendation::titleAccessibility(f));
    out.row = row;
    out.askCopied = askCopied_.contains(out.id);
    const Corvane::Snapshot* snapshot = monitor_->snapshot() ? &*monitor_->snapshot() : nullptr;
    const auto icon = Visual::icon(f, snapshot);
    out.iconPath = icon.path ? q(*icon.path) : QString();
    out.iconSymbol = q(icon.symbol);
    if (const auto share = Visual::memoryShare(f, snapshot)) {
        out.share = *share;
        out.shareText = q(Corvane::Format::percent(*share) + " of memory");
    }
    // A finding without an action leaves the button, confirmation and state texts empty.
    if (f.action) {
        out.fixTitle = q(Recommendation::fixTitle(f.action->kind));
        out.confirmTitle = q(Actions::confirmTitle(f.action->kind));
        if (row == Recommendation::Row::Confirming) out.question = q(Actions::confirmQuestion(*f.action));
        // Reads the state without a test, so it relies on actionRow() giving Working or Failed
        // only when it was passed a state.
        if (row == Recommendation::Row::Working || row == Recommendation::Row::Failed) out.stateText = q(state->text);
    }
    return out;
}

double PopoverModel::scrollHeight(double maxHeight, double contentHeight) const {
    return Popover::scrollHeight(maxHeight, contentHeight);
}

double PopoverModel::scrollToShow(double contentY, double viewHeight, double contentHeight, double top,
                                  double height) const {
    return Popover::scrollToShow(contentY, viewHeight, contentHeight, top, height);
}

// An id that no longer matches a recommendation is ignored, here and in confirm() and cancel().
// The card itself changes later, when the monitor emits actionStatesChanged and update() runs.
void PopoverModel::ask(const QString& id) {
    if (const auto* f = findRecommendation(monitor_, id)) monitor_->ask(*f);
}

void PopoverModel::confirm(const QString& id) {
    if (const auto* f = findRecommendation(monitor_, id)) monitor_->confirm(*f);
}

void PopoverModel::cancel(const QString& id) {
    if (const auto* f = findRecommendation(monitor_, id)) monitor_->cancel(*f);
}

void PopoverModel::askAI(const QString& id) {
    const auto* f = findRecommendation(monitor_, id);
    // The prompt is built from the finding and the snapshot together, so without either the
    // clipboard keeps what it had.
    if (!f || !monitor_->snapshot()) return;
    putOnClipboard(Corvane::AIPrompt::finding(*f, *monitor_->snapshot(), Monitor::machine(monitor_->arguments())));
    // Marked before update(), because card() reads this set to show the confirmation.
    askCopied_.insert(id);
    update();
    schedule(askCopiedMilliseconds, [this, id] {
        // remove() tells whether the id was still marked, so a second timer for the same id causes
        // no needless update.
        if (askCopied_.remove(id)) update();
    });
}

void PopoverModel::openActivityMonitor() {
    (void)Corvane::Platform::open(Corvane::Platform::OpenTarget::activityMonitor);
}

void PopoverModel::copyForAI() {
    if (!monitor_) return;
    const auto text =
        Popover::copyText(monitor_->snapshot(), monitor_->diagnosis(), Monitor::machine(monitor_->arguments()));
    // Stops before the clipboard is touched, so the confirmation can't appear when nothing was
    // copied.
    if (!text) return;
    putOnClipboard(*text);
    setCopied(true);
    schedule(copiedMilliseconds, [this] { setCopied(false); });
}

void PopoverModel::setCopied(bool copied) {
    if (copied == copied_) return;
    copied_ = copied;
    // The status line is chosen by copied_, so the whole record is rebuilt. That pass also emits
    // copiedChanged.
    update();
}

void PopoverModel::refreshNow() {
    if (monitor_) monitor_->refreshNow();
}

void PopoverModel::quit() { QCoreApplication::quit(); }

}  // namespace Quendle
