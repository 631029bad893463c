/*
 * Builds the values the views read afresh on each getter call, from the current monitor, and
 * converts them to Qt lists and maps. Monitor signals don't carry data through here: they are
 * re-emitted as this object's own change signals, after which QML reads the getters again. The
 * monitor is held by a QPointer, so getters check it on every call and fall back to empty values
 * when it is gone. The history range takes a detour through the shared Defaults, which makes one
 * choice reach all instances.
 */
#include "Quendle/views/Measurements.h"

#include "Corvane/Format.h"
#include "Quendle/app/Monitor.h"
#include "Quendle/views/Defaults.h"
#include "Quendle/views/HistoryChart.h"
#include "Quendle/views/Measures.h"
#include "Quendle/views/ViewSupport.h"
#include "Quendle/views/Visual.h"

namespace Quendle {

using ViewSupport::q;

namespace {

// A path that may be missing: an empty text then.
QString pathText(const std::optional<std::string>& s) { return s ? q(*s) : QString(); }

// The tile's kind isn't sent on; QML gets the symbol derived from it, so a view can't tell tiles
// apart except by their texts and order.
QVariantList tileList(const std::vector<Measures::Tile>& tiles) {
    QVariantList out;
    for (const auto& t : tiles)
        out << QVariantMap{{"label", q(t.label)},
                           {"value", q(t.value)},
                           {"sub", q(t.sub)},
                           {"alert", t.alert},
                           {"symbol", q(Symbols::of(t.kind))}};
    return out;
}

// The keys are the contract with the QML side, which looks them up by name: a renamed key reads as
// undefined there instead of failing to build.
QVariantMap lineMap(const HistoryChart::Line& l) {
    return {{"title", q(l.title)},
            {"now", q(l.now)},
            {"hot", l.hot},
            {"latest", l.latest},
            {"accessible", q(l.accessibility)}};
}

}  // namespace

Measurements::Measurements(QObject* parent) : QObject(parent) {
    // Takes the stored range directly, without a signal, since nobody can be connected yet. Later
    // changes arrive through the connection below; having this as its context, it ends with this
    // object.
    range_ = Defaults::shared().historyRange();
    connect(&Defaults::shared(), &Defaults::historyRangeChanged, this,
            [this] { setRange(Defaults::shared().historyRange()); });
}

Measurements::~Measurements() = default;

Monitor* Measurements::monitor() const { return monitor_.data(); }

void Measurements::setMonitor(Monitor* m) {
    // Setting the same monitor again must stop here, or the announcements would go out without any
    // change.
    if (m == monitor_) return;
    // Drops every connection from the old monitor to this object, including the one on its
    // destruction, so an old monitor that lives on or dies later no longer triggers announcements.
    if (monitor_) disconnect(monitor_, nullptr, this, nullptr);
    monitor_ = m;
    if (m) {
        // A new diagnosis is announced like a new snapshot because rings and tiles, both notified
        // by snapshotChanged, read the health too. Top users have their own signal, as the
        // featured keys can change them as well.
        auto snapshot = [this] {
            emit snapshotChanged();
            emit topUsersChanged();
        };
        connect(m, &Monitor::snapshotChanged, this, snapshot);
        connect(m, &Monitor::diagnosisChanged, this, snapshot);
        connect(m, &Monitor::historyChanged, this, &Measurements::historyChanged);
        connect(m, &Monitor::netChanged, this, &Measurements::netChanged);
        connect(m, &Monitor::sensorsChanged, this, &Measurements::sensorsChanged);
        // Qt clears QPointers before it emits destroyed, so the getters already see no monitor
        // when the views read them again. Without this the last values would stay on screen.
        connect(m, &QObject::destroyed, this, [this] { announceAll(); });
    }
    // Needed beside announceAll, which leaves this signal out; demo is notified by it alone.
    emit monitorChanged();
    announceAll();
}

void Measurements::announceAll() {
    emit snapshotChanged();
    emit topUsersChanged();
    emit historyChanged();
    emit netChanged();
    emit sensorsChanged();
}

// The getters that dereference the snapshot call this first; it covers both a missing monitor and
// one that has no snapshot yet.
bool Measurements::hasSnapshot() const { return monitor_ && monitor_->snapshot().has_value(); }
bool Measurements::demo() const { return monitor_ ? monitor_->isDemo() : ViewSupport::demoProcess(); }

QVariantList Measurements::rings() const {
    QVariantList out;
    if (!hasSnapshot()) return out;
    // Stays empty without a diagnosis, so the gauge rule can tell "no verdict yet" from a real
    // health.
    std::optional<Corvane::Health> health;
    if (monitor_->diagnosis()) health = monitor_->diagnosis()->health;
    for (const auto& r : Measures::gaugeRow(*monitor_->snapshot(), health))
        out << QVariantMap{{"label", q(r.label)},
                           {"share", r.share},
                           {"arc", Measures::ringArc(r.share)},
                           {"percent", q(Corvane::Format::percent(r.share))},
                           {"value", q(r.value)},
                           {"alert", r.alert},
                           {"accessible", q(Measures::ringAccessibility(r))}};
    return out;
}

QVariantList Measurements::slices() const {
    QVariantList out;
    if (!hasSnapshot()) return out;
    const auto list = Measures::slices(*monitor_->snapshot());
    // Goes by index because the opacity depends on the position in the list, not on the slice
    // itself.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& s = list[i];
        out << QVariantMap{{"id", q(s.id)},
                           {"name", q(s.name)},
                           {"bytes", double(s.bytes)},
                           {"path", pathText(s.path)},
                           {"symbol", q(s.symbol)},
                           {"opacity", Measures::sliceOpacity(i)},
                           {"amount", q(Corvane::Format::memory(s.bytes))}};
    }
    return out;
}

double Measurements::barTotal() const {
    // A bar total of 1 instead of 0 keeps a view that divides by it from dividing by zero.
    if (!hasSnapshot()) return 1;
    const auto& snapshot = *monitor_->snapshot();
    // Works from slices rebuilt from the same snapshot that the slices getter reads, so the total
    // fits the rows shown beside it.
    return double(Measures::barTotal(Measures::slices(snapshot), snapshot.memory.total));
}

QString Measurements::freeAmount() const {
    return hasSnapshot() ? q(Corvane::Format::memory(monitor_->snapshot()->memory.free)) : QString();
}

QString Measurements::memoryBarAccessible() const {
    if (!hasSnapshot()) return {};
    const auto& snapshot = *monitor_->snapshot();
    return q(Measures::memoryBarAccessibility(Measures::slices(snapshot), snapshot.memory.free));
}

QVariantList Measurements::tiles() const {
    if (!hasSnapshot()) return {};
    // Without a diagnosis severe is false.
    const bool severe = monitor_->diagnosis() && monitor_->diagnosis()->health == Corvane::Health::struggling;
    return tileList(Measures::vitals(*monitor_->snapshot(), severe));
}

void Measurements::setFeatured(const QStringList& keys) {
    // Compares the lists in order, so the same keys in another order count as a change and are
    // announced, although topUsers treats them as a set.
    if (keys == featured_) return;
    featured_ = keys;
    emit featuredChanged();
    emit topUsersChanged();
}

QVariantList Measurements::topUsers() const {
    QVariantList out;
    if (!hasSnapshot()) return out;
    std::set<std::string> featured;
    for (const auto& k : featured_) featured.insert(k.toStdString());
    for (const auto& u : Measures::topUsers(*monitor_->snapshot(), featured))
        out << QVariantMap{{"key", q(u.key)},       {"name", q(u.name)}, {"path", pathText(u.path)},
                           {"symbol", q(u.symbol)}, {"cpu", q(u.cpu)},   {"amount", q(u.memory)}};
    return out;
}

// Leaves range_ alone on purpose of the flow: the new value comes back through historyRangeChanged
// into setRange, here and in every other instance listening to the same Defaults.
void Measurements::chooseRange(int hours) { Defaults::shared().setHistoryRange(hours); }

void Measurements::setRange(int hours) {
    if (hours == range_) return;
    range_ = hours;
    // Two signals because the range, title and segment are bound to the first, while lines, ticks
    // and drawability, which depend on the window of points, are bound to the second.
    emit rangeChanged();
    emit historyChanged();
}

QString Measurements::historyTitle() const { return q(HistoryChart::title(range_)); }
// The segment lookup may find none for a stored range; -1 then leaves the picker without a
// selection.
int Measurements::historySegment() const { return HistoryChart::segment(range_).value_or(-1); }

std::vector<Corvane::HistoryPoint> Measurements::points() const {
    if (!monitor_) return {};
    // The window is measured from the moment of the call, so the same history can yield fewer
    // points later even if no signal came in between.
    return HistoryChart::window(monitor_->history(), range_, Corvane::now());
}

bool Measurements::historyDrawable() const { return HistoryChart::drawable(points()); }
QVariantMap Measurements::memoryLine() const {
    return lineMap(HistoryChart::line(HistoryChart::Series::memory, points()));
}
QVariantMap Measurements::cpuLine() const { return lineMap(HistoryChart::line(HistoryChart::Series::cpu, points())); }

QVariantList Measurements::historyTicks() const {
    QVariantList out;
    const auto points = this->points();
    // Two points are the least that span an axis, and the check also keeps front and back off an
    // empty vector.
    if (points.size() < 2) return out;
    for (const auto& t : HistoryChart::ticks(points.front().t, points.back().t))
        out << QVariantMap{{"fraction", t.fraction}, {"label", q(t.label)}};
    return out;
}

std::optional<HistoryChart::Curve> Measurements::curve(const QString& series, double width, double height) const {
    // Any name other than "cpu" falls back to the memory series, without an error.
    const auto s = series == QLatin1String("cpu") ? HistoryChart::Series::cpu : HistoryChart::Series::memory;
    const auto points = this->points();
    // Written as !(width > 0) so that not-a-number is turned away too; width <= 0 would let it
    // through.
    if (points.size() < 2 || !(width > 0) || !(height > 0)) return std::nullopt;
    return HistoryChart::monotone(HistoryChart::plot(s, points, width, height));
}

QVariantList Measurements::networkTiles() const {
    // A missing monitor is treated like a missing rate and still goes through the tile rule,
    // whereas temperatures and fans return an empty list at once.
    return tileList(Measures::networkTiles(monitor_ ? monitor_->net() : std::nullopt));
}

QVariantList Measurements::temperatureTiles() const {
    return monitor_ ? tileList(Measures::temperatureTiles(monitor_->sensors())) : QVariantList();
}

QVariantList Measurements::fans() const {
    QVariantList out;
    if (!monitor_) return out;
    for (const auto& f : Measures::fanCards(monitor_->sensors()))
        out << QVariantMap{{"name", q(f.name)}, {"share", f.share}, {"speed", q(f.speed)}, {"caption", q(f.caption)}};
    return out;
}

}  // namespace Quendle
