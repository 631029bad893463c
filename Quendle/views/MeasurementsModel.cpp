/*
 * Keeps the measurement views' data in list models that live as long as this object and refills
 * them when the monitor reports a change. Each monitor signal leads to one update method, which
 * computes rows with MeasureRules or HistoryChart, hands them to setRows and, except for the
 * verdict, emits this object's own signal last. Chart lines, curves and the free amount aren't
 * stored but worked out when read. The monitor sits in a QPointer, and every update also handles
 * its absence by resetting to the empty state.
 */
#include "Quendle/views/MeasurementsModel.h"

#include "Corvane/Format.h"
#include "Quendle/app/Monitor.h"
#include "Quendle/views/Defaults.h"
#include "Quendle/views/HistoryChart.h"
#include "Quendle/views/MeasureRules.h"
#include "Quendle/views/ViewSupport.h"
#include "Quendle/views/Visual.h"

namespace Quendle {

using ViewSupport::q;

namespace {

// Filled by position, so the order here has to follow the order of ChartLine's fields; title, now
// and the accessibility text share a type, and swapping them would still compile.
ChartLine chartLine(const HistoryChart::Line& l) { return {q(l.title), q(l.now), l.hot, l.latest, q(l.accessibility)}; }

}  // namespace

// The lists are created once and only refilled later, so a view can hold on to the same model
// while monitors come and go.
MeasurementsModel::MeasurementsModel(QObject* parent)
    : QObject(parent),
      rings_(new RingList(this)),
      slices_(new SliceList(this)),
      tiles_(new TileList(this)),
      topUsers_(new TopUserList(this)),
      historyTicks_(new TickList(this)),
      networkTiles_(new TileList(this)),
      temperatureTiles_(new TileList(this)),
      fans_(new FanList(this)) {
    range_ = Defaults::shared().historyRange();
    connect(&Defaults::shared(), &Defaults::historyRangeChanged, this,
            [this] { setRange(Defaults::shared().historyRange()); });
    // With no monitor yet, this sets up the empty state: a memory total of 1, cleared lists and
    // the network tiles reading "Measuring".
    updateAll();
}

MeasurementsModel::~MeasurementsModel() = default;

Monitor* MeasurementsModel::monitor() const { return monitor_.data(); }

void MeasurementsModel::setMonitor(Monitor* m) {
    if (m == monitor_) return;
    // Has to happen while monitor_ still points to the old monitor; after the assignment below its
    // connections could no longer be reached from here.
    if (monitor_) disconnect(monitor_, nullptr, this, nullptr);
    monitor_ = m;
    if (m) {
        connect(m, &Monitor::snapshotChanged, this, &MeasurementsModel::updateSnapshot);
        // A new diagnosis refreshes only rings and tiles, since slices and top users don't depend
        // on the health and can keep their rows.
        connect(m, &Monitor::diagnosisChanged, this, &MeasurementsModel::updateVerdict);
        connect(m, &Monitor::historyChanged, this, &MeasurementsModel::updateHistory);
        connect(m, &Monitor::netChanged, this, &MeasurementsModel::updateNet);
        connect(m, &Monitor::sensorsChanged, this, &MeasurementsModel::updateSensors);
        // The QPointer is already null when destroyed is emitted, so this run takes the branches
        // without a monitor and clears the rows.
        connect(m, &QObject::destroyed, this, [this] { updateAll(); });
    }
    // Goes out before the rows are refilled, so a directly connected handler still finds the
    // previous monitor's rows; handlers that need new rows should wait for the signals sent by
    // updateAll.
    emit monitorChanged();
    updateAll();
}

void MeasurementsModel::updateAll() {
    updateSnapshot();
    updateHistory();
    updateNet();
    updateSensors();
}

bool MeasurementsModel::hasSnapshot() const { return monitor_ && monitor_->snapshot().has_value(); }
bool MeasurementsModel::demo() const { return monitor_ ? monitor_->isDemo() : ViewSupport::demoProcess(); }

void MeasurementsModel::updateSnapshot() {
    // The slices once for the bar's rows and its accessibility label alike.
    std::vector<MeasureRules::Slice> slices;
    if (hasSnapshot()) {
        const auto& snapshot = *monitor_->snapshot();
        slices = MeasureRules::slices(snapshot);
        // A total of 0 is stored as 1 because the bar's widths are divided by it, the same
        // replacement segmentWidth makes.
        memoryTotal_ = snapshot.memory.total == 0 ? 1 : double(snapshot.memory.total);
        memoryBarAccessible_ = q(MeasureRules::memoryBarAccessibility(slices, snapshot.memory.free));
    } else {
        memoryTotal_ = 1;
        memoryBarAccessible_.clear();
    }
    // Runs after the total and the label are set and before snapshotChanged, so whoever reacts to
    // changed rows finds the new total, and whoever reacts to the signal finds everything from one
    // snapshot.
    updateVerdict();
    slices_->setRows(slices);
    updateTopUsers();
    emit snapshotChanged();
}

void MeasurementsModel::updateVerdict() {
    // Can be reached from diagnosisChanged while there is no snapshot, so it checks for itself and
    // clears both lists instead of relying on updateSnapshot.
    if (!hasSnapshot()) {
        rings_->setRows({});
        tiles_->setRows({});
        return;
    }
    const auto& snapshot = *monitor_->snapshot();
    const auto& diagnosis = monitor_->diagnosis();
    // The health is wrapped in an optional because a bare value and std::nullopt have no common
    // type for the conditional. A missing diagnosis thus stays distinct for the gauges, while the
    // tiles just get severe as false.
    rings_->setRows(MeasureRules::gaugeRow(snapshot, diagnosis ? std::optional(diagnosis->health) : std::nullopt));
    tiles_->setRows(MeasureRules::vitals(snapshot, diagnosis && diagnosis->health == Corvane::Health::struggling));
}

QString MeasurementsModel::freeAmount() const {
    return hasSnapshot() ? q(Corvane::Format::memory(monitor_->snapshot()->memory.free)) : QString();
}

void MeasurementsModel::setFeatured(const QStringList& keys) {
    if (keys == featured_) return;
    featured_ = keys;
    emit featuredChanged();
    // Featured keys affect no other list, so the snapshot's remaining rows are left alone.
    updateTopUsers();
}

void MeasurementsModel::updateTopUsers() {
    std::set<std::string> featured;
    for (const auto& k : featured_) featured.insert(k.toStdString());
    // The empty vector is spelled out because a plain {} can't be a branch of a conditional
    // expression.
    topUsers_->setRows(hasSnapshot() ? MeasureRules::topUsers(*monitor_->snapshot(), featured)
                                     : std::vector<MeasureRules::TopUser>());
}

// Stores the choice only; range_ follows when Defaults reports the change and setRange runs.
void MeasurementsModel::chooseRange(int hours) { Defaults::shared().setHistoryRange(hours); }

void MeasurementsModel::setRange(int hours) {
    // Stops a repeated value before it rebuilds the ticks. After a real change rangeChanged goes
    // first, and historyChanged follows from updateHistory.
    if (hours == range_) return;
    range_ = hours;
    emit rangeChanged();
    updateHistory();
}

QString MeasurementsModel::historyTitle() const { return q(HistoryChart::title(range_)); }
int MeasurementsModel::historySegment() const { return HistoryChart::segment(range_).value_or(-1); }

std::vector<Corvane::HistoryPoint> MeasurementsModel::points() const {
    if (!monitor_) return {};
    return HistoryChart::window(monitor_->history(), range_, Corvane::now());
}

bool MeasurementsModel::historyDrawable() const { return HistoryChart::drawable(points()); }
ChartLine MeasurementsModel::memoryLine() const {
    return chartLine(HistoryChart::line(HistoryChart::Series::memory, points()));
}
ChartLine MeasurementsModel::cpuLine() const {
    return chartLine(HistoryChart::line(HistoryChart::Series::cpu, points()));
}

void MeasurementsModel::updateHistory() {
    const auto points = this->points();
    // The ticks span the first to the last point inside the window, not the whole chosen range:
    // with a range of 24 and only three hours of history, the axis covers those three hours.
    historyTicks_->setRows(points.size() >= 2 ? HistoryChart::ticks(points.front().t, points.back().t)
                                              : std::vector<HistoryChart::Tick>());
    emit historyChanged();
}

std::optional<HistoryChart::Curve> MeasurementsModel::curve(const QString& series, double width, double height) const {
    const auto s = series == QLatin1String("cpu") ? HistoryChart::Series::cpu : HistoryChart::Series::memory;
    const auto points = this->points();
    // Covers an item that has no size yet as well as a history too short to draw; the negated
    // comparisons also catch not-a-number.
    if (points.size() < 2 || !(width > 0) || !(height > 0)) return std::nullopt;
    return HistoryChart::monotone(HistoryChart::plot(s, points, width, height));
}

void MeasurementsModel::updateNet() {
    // No monitor and no rate yet look the same: the rule gets an empty optional and returns two
    // "Measuring" tiles, so this list is never empty.
    networkTiles_->setRows(MeasureRules::networkTiles(monitor_ ? monitor_->net() : std::nullopt));
    emit netChanged();
}

void MeasurementsModel::updateSensors() {
    if (monitor_) {
        // May clear the list even with a monitor present, as the rule returns no tiles when
        // neither CPU nor GPU temperature is reported.
        temperatureTiles_->setRows(MeasureRules::temperatureTiles(monitor_->sensors()));
        fans_->setRows(MeasureRules::fanCards(monitor_->sensors()));
    } else {
        temperatureTiles_->setRows({});
        fans_->setRows({});
    }
    emit sensorsChanged();
}

}  // namespace Quendle
