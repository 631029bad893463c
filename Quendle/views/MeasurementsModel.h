#pragma once
// What the measurement views show (GaugeRow, MemoryBar, Vitals, TopUsers, HistoryCard, LiveExtras),
// read from a Monitor and brought up to date whenever the monitor's values change. The popover's
// model owns one and hands it to each of these views.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

#include "Corvane/History.h"
#include "Quendle/views/HistoryChart.h"
#include "Quendle/views/FanList.h"
#include "Quendle/views/RingList.h"
#include "Quendle/views/SliceList.h"
#include "Quendle/views/TickList.h"
#include "Quendle/views/TileList.h"
#include "Quendle/views/TopUserList.h"

namespace Quendle {

class Monitor;

// One history chart's texts: its title, "Now 93%", whether the latest value is at or above the
// trouble line, that value, and the chart's accessibility label.
struct ChartLine {
    Q_GADGET
    QML_VALUE_TYPE(chartLine)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString now MEMBER now)
    Q_PROPERTY(bool hot MEMBER hot)
    Q_PROPERTY(double latest MEMBER latest)
    Q_PROPERTY(QString accessible MEMBER accessible)
public:
    QString title;
    QString now;
    bool hot = false;
    double latest = 0;
    QString accessible;
    bool operator==(const ChartLine&) const = default;
};

class MeasurementsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("given by the popover's model")
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot NOTIFY snapshotChanged)
    Q_PROPERTY(bool demo READ demo NOTIFY monitorChanged)
    // The lists are rows keyed by what they show, changed in place on every refresh, so that a
    // view's delegates and their animations live on from one reading to the next.
    // Gauges, keyed by label (memory, CPU, disk).
    Q_PROPERTY(Quendle::KeyedRows* rings READ rings CONSTANT)
    // Memory bar, keyed by slice id.
    Q_PROPERTY(Quendle::KeyedRows* slices READ slices CONSTANT)
    // The memory total the bar's segments are measured against (1 without a snapshot or a total).
    Q_PROPERTY(double memoryTotal READ memoryTotal NOTIFY snapshotChanged)
    Q_PROPERTY(QString freeAmount READ freeAmount NOTIFY snapshotChanged)
    // The memory bar's label as one accessibility element.
    Q_PROPERTY(QString memoryBarAccessible READ memoryBarAccessible NOTIFY snapshotChanged)
    // "Measured" tiles, keyed by kind; severe when the health is struggling.
    Q_PROPERTY(Quendle::KeyedRows* tiles READ tiles CONSTANT)
    // The group keys a recommendation speaks for, left out of `topUsers`.
    Q_PROPERTY(QStringList featured READ featured NOTIFY featuredChanged)
    // Keyed by group key.
    Q_PROPERTY(Quendle::KeyedRows* topUsers READ topUsers CONSTANT)
    // History: the range in hours (the user default: a choice is stored and every view follows),
    // its title, the picker's segment (-1: none), whether to draw.
    Q_PROPERTY(int range READ range WRITE chooseRange NOTIFY rangeChanged)
    Q_PROPERTY(QString historyTitle READ historyTitle NOTIFY rangeChanged)
    Q_PROPERTY(int historySegment READ historySegment NOTIFY rangeChanged)
    Q_PROPERTY(bool historyDrawable READ historyDrawable NOTIFY historyChanged)
    Q_PROPERTY(Quendle::ChartLine memoryLine READ memoryLine NOTIFY historyChanged)
    Q_PROPERTY(Quendle::ChartLine cpuLine READ cpuLine NOTIFY historyChanged)
    // The x axis' marks, keyed by their time.
    Q_PROPERTY(Quendle::KeyedRows* historyTicks READ historyTicks CONSTANT)
    // Live readings: tiles keyed by kind as above; fans keyed by position.
    Q_PROPERTY(Quendle::KeyedRows* networkTiles READ networkTiles CONSTANT)
    Q_PROPERTY(Quendle::KeyedRows* temperatureTiles READ temperatureTiles CONSTANT)
    Q_PROPERTY(Quendle::KeyedRows* fans READ fans CONSTANT)

public:
    explicit MeasurementsModel(QObject* parent = nullptr);
    ~MeasurementsModel() override;

    Monitor* monitor() const;
    void setMonitor(Monitor* monitor);

    bool hasSnapshot() const;
    bool demo() const;
    RingList* rings() const { return rings_; }
    SliceList* slices() const { return slices_; }
    double memoryTotal() const { return memoryTotal_; }
    QString freeAmount() const;
    QString memoryBarAccessible() const { return memoryBarAccessible_; }
    TileList* tiles() const { return tiles_; }
    QStringList featured() const { return featured_; }
    void setFeatured(const QStringList& keys);
    TopUserList* topUsers() const { return topUsers_; }
    int range() const { return range_; }
    void chooseRange(int hours);
    QString historyTitle() const;
    int historySegment() const;
    bool historyDrawable() const;
    ChartLine memoryLine() const;
    ChartLine cpuLine() const;
    TickList* historyTicks() const { return historyTicks_; }
    TileList* networkTiles() const { return networkTiles_; }
    TileList* temperatureTiles() const { return temperatureTiles_; }
    FanList* fans() const { return fans_; }

    // The curve of a series ("memory" or "cpu") in a width x height box; none with fewer than two
    // points or an empty box.
    std::optional<HistoryChart::Curve> curve(const QString& series, double width, double height) const;

signals:
    void monitorChanged();
    void snapshotChanged();
    void featuredChanged();
    void rangeChanged();
    void historyChanged();
    void netChanged();
    void sensorsChanged();

private:
    void updateAll();
    void setRange(int hours);
    std::vector<Corvane::HistoryPoint> points() const;
    // Each brings its lists up to the monitor's values, then tells of the change.
    void updateSnapshot();
    // The gauges' alerts and the tiles' severity follow the verdict.
    void updateVerdict();
    void updateTopUsers();
    void updateHistory();
    void updateNet();
    void updateSensors();

    QPointer<Monitor> monitor_;
    RingList* rings_;
    SliceList* slices_;
    TileList* tiles_;
    TopUserList* topUsers_;
    TickList* historyTicks_;
    TileList* networkTiles_;
    TileList* temperatureTiles_;
    FanList* fans_;
    // The memory bar's, brought up to date with its slices.
    double memoryTotal_ = 1;
    QString memoryBarAccessible_;
    QStringList featured_;
    int range_ = 24;
};

}  // namespace Quendle
