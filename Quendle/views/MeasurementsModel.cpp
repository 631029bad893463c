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

// A path that may be missing: an empty text then.
QString pathText(const std::optional<std::string>& s) { return s ? q(*s) : QString(); }

QList<KeyedRows::Row> tileRows(const std::vector<MeasureRules::Tile>& tiles) {
    QList<KeyedRows::Row> out;
    for (const auto& t : tiles)
        out << KeyedRows::Row{q(Symbols::name(t.kind)),
                              {q(t.label), q(t.value), q(t.sub), t.alert, q(Symbols::of(t.kind))}};
    return out;
}

QList<KeyedRows::Row> sliceRows(const std::vector<MeasureRules::Slice>& slices) {
    QList<KeyedRows::Row> out;
    for (std::size_t i = 0; i < slices.size(); ++i) {
        const auto& s = slices[i];
        out << KeyedRows::Row{q(s.id),
                              {q(s.name), double(s.bytes), pathText(s.path), q(s.symbol), MeasureRules::sliceOpacity(i),
                               q(Corvane::Format::memory(s.bytes))}};
    }
    return out;
}

KeyedRows* tileList(QObject* parent) { return new KeyedRows({"label", "value", "sub", "alert", "symbol"}, parent); }

ChartLine chartLine(const HistoryChart::Line& l) { return {q(l.title), q(l.now), l.hot, l.latest, q(l.accessibility)}; }

}  // namespace

MeasurementsModel::MeasurementsModel(QObject* parent)
    : QObject(parent),
      rings_(new KeyedRows({"label", "share", "value", "alert"}, this)),
      slices_(new KeyedRows({"name", "bytes", "path", "symbol", "alpha", "amount"}, this)),
      tiles_(tileList(this)),
      topUsers_(new KeyedRows({"name", "path", "symbol", "cpu", "amount", "accessible"}, this)),
      historyTicks_(new KeyedRows({"fraction", "label"}, this)),
      networkTiles_(tileList(this)),
      temperatureTiles_(tileList(this)),
      fans_(new KeyedRows({"name", "share", "speed", "caption"}, this)) {
    range_ = Defaults::shared().historyRange();
    connect(&Defaults::shared(), &Defaults::historyRangeChanged, this,
            [this] { setRange(Defaults::shared().historyRange()); });
    updateAll();
}

MeasurementsModel::~MeasurementsModel() = default;

Monitor* MeasurementsModel::monitor() const { return monitor_.data(); }

void MeasurementsModel::setMonitor(Monitor* m) {
    if (m == monitor_) return;
    if (monitor_) disconnect(monitor_, nullptr, this, nullptr);
    monitor_ = m;
    if (m) {
        connect(m, &Monitor::snapshotChanged, this, &MeasurementsModel::updateSnapshot);
        connect(m, &Monitor::diagnosisChanged, this, &MeasurementsModel::updateSnapshot);
        connect(m, &Monitor::historyChanged, this, &MeasurementsModel::updateHistory);
        connect(m, &Monitor::netChanged, this, &MeasurementsModel::updateNet);
        connect(m, &Monitor::sensorsChanged, this, &MeasurementsModel::updateSensors);
        connect(m, &QObject::destroyed, this, [this] { updateAll(); });
    }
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
        memoryTotal_ = snapshot.memory.total == 0 ? 1 : double(snapshot.memory.total);
        memoryBarAccessible_ = q(MeasureRules::memoryBarAccessibility(slices, snapshot.memory.free));
    } else {
        memoryTotal_ = 1;
        memoryBarAccessible_.clear();
    }
    rings_->setRows(ringRows());
    slices_->setRows(sliceRows(slices));
    tiles_->setRows(vitalRows());
    updateTopUsers();
    emit snapshotChanged();
}

QList<KeyedRows::Row> MeasurementsModel::ringRows() const {
    QList<KeyedRows::Row> out;
    if (!hasSnapshot()) return out;
    std::optional<Corvane::Health> health;
    if (monitor_->diagnosis()) health = monitor_->diagnosis()->health;
    for (const auto& r : MeasureRules::gaugeRow(*monitor_->snapshot(), health))
        out << KeyedRows::Row{q(r.label), {q(r.label), r.share, q(r.value), r.alert}};
    return out;
}

QList<KeyedRows::Row> MeasurementsModel::vitalRows() const {
    if (!hasSnapshot()) return {};
    const bool severe = monitor_->diagnosis() && monitor_->diagnosis()->health == Corvane::Health::struggling;
    return tileRows(MeasureRules::vitals(*monitor_->snapshot(), severe));
}

QString MeasurementsModel::freeAmount() const {
    return hasSnapshot() ? q(Corvane::Format::memory(monitor_->snapshot()->memory.free)) : QString();
}

void MeasurementsModel::setFeatured(const QStringList& keys) {
    if (keys == featured_) return;
    featured_ = keys;
    emit featuredChanged();
    updateTopUsers();
}

void MeasurementsModel::updateTopUsers() {
    QList<KeyedRows::Row> rows;
    if (hasSnapshot()) {
        std::set<std::string> featured;
        for (const auto& k : featured_) featured.insert(k.toStdString());
        for (const auto& u : MeasureRules::topUsers(*monitor_->snapshot(), featured))
            rows << KeyedRows::Row{
                q(u.key), {q(u.name), pathText(u.path), q(u.symbol), q(u.cpu), q(u.memory), q(u.accessibility)}};
    }
    topUsers_->setRows(rows);
}

void MeasurementsModel::chooseRange(int hours) { Defaults::shared().setHistoryRange(hours); }

void MeasurementsModel::setRange(int hours) {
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
    QList<KeyedRows::Row> rows;
    const auto points = this->points();
    if (points.size() >= 2)
        for (const auto& t : HistoryChart::ticks(points.front().t, points.back().t))
            rows << KeyedRows::Row{QString::number(t.t, 'f', 0), {t.fraction, q(t.label)}};
    historyTicks_->setRows(rows);
    emit historyChanged();
}

std::optional<HistoryChart::Curve> MeasurementsModel::curve(const QString& series, double width, double height) const {
    const auto s = series == QLatin1String("cpu") ? HistoryChart::Series::cpu : HistoryChart::Series::memory;
    const auto points = this->points();
    if (points.size() < 2 || !(width > 0) || !(height > 0)) return std::nullopt;
    return HistoryChart::monotone(HistoryChart::plot(s, points, width, height));
}

void MeasurementsModel::updateNet() {
    networkTiles_->setRows(tileRows(MeasureRules::networkTiles(monitor_ ? monitor_->net() : std::nullopt)));
    emit netChanged();
}

void MeasurementsModel::updateSensors() {
    QList<KeyedRows::Row> fans;
    if (monitor_) {
        const auto cards = MeasureRules::fanCards(monitor_->sensors());
        for (std::size_t i = 0; i < cards.size(); ++i) {
            const auto& f = cards[i];
            fans << KeyedRows::Row{QString::number(i), {q(f.name), f.share, q(f.speed), q(f.caption)}};
        }
    }
    temperatureTiles_->setRows(monitor_ ? tileRows(MeasureRules::temperatureTiles(monitor_->sensors()))
                                        : QList<KeyedRows::Row>());
    fans_->setRows(fans);
    emit sensorsChanged();
}

}  // namespace Quendle
