#pragma once
// What the measurement views show (GaugeRow, MemoryBar, Vitals, TopUsers, HistoryCard, LiveExtras),
// read from a Monitor and re-announced whenever the monitor's values change. The popover's model
// owns one and hands it to each of these views.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

#include "Corvane/History.h"
#include "Quendle/views/HistoryChart.h"

namespace Quendle {

class Monitor;

class Measurements : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("given by the popover's model")
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot NOTIFY snapshotChanged)
    Q_PROPERTY(bool demo READ demo NOTIFY monitorChanged)
    // Gauges: {label, share, arc, percent, value, alert, accessible}, memory, CPU, disk.
    Q_PROPERTY(QVariantList rings READ rings NOTIFY snapshotChanged)
    // Memory bar: {id, name, bytes, width share..., path, symbol, opacity, amount}.
    Q_PROPERTY(QVariantList slices READ slices NOTIFY snapshotChanged)
    Q_PROPERTY(double barTotal READ barTotal NOTIFY snapshotChanged)
    Q_PROPERTY(QString freeAmount READ freeAmount NOTIFY snapshotChanged)
    // The memory bar's label as one accessibility element.
    Q_PROPERTY(QString memoryBarAccessible READ memoryBarAccessible NOTIFY snapshotChanged)
    // "Measured" tiles {label, value, sub, alert, symbol}, severe when the health is struggling.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY snapshotChanged)
    // The group keys a recommendation speaks for, left out of `topUsers`.
    Q_PROPERTY(QStringList featured READ featured NOTIFY featuredChanged)
    // {key, name, path, symbol, cpu, amount}.
    Q_PROPERTY(QVariantList topUsers READ topUsers NOTIFY topUsersChanged)
    // History: the range in hours (the user default: a choice is stored and every view follows),
    // its title, the picker's segment (-1: none), whether to draw.
    Q_PROPERTY(int range READ range WRITE chooseRange NOTIFY rangeChanged)
    Q_PROPERTY(QString historyTitle READ historyTitle NOTIFY rangeChanged)
    Q_PROPERTY(int historySegment READ historySegment NOTIFY rangeChanged)
    Q_PROPERTY(bool historyDrawable READ historyDrawable NOTIFY historyChanged)
    // {title, now, hot, accessible} for "memory" and "cpu".
    Q_PROPERTY(QVariantMap memoryLine READ memoryLine NOTIFY historyChanged)
    Q_PROPERTY(QVariantMap cpuLine READ cpuLine NOTIFY historyChanged)
    // {fraction, label} of the x axis.
    Q_PROPERTY(QVariantList historyTicks READ historyTicks NOTIFY historyChanged)
    // Live readings: tiles {label, value, sub, alert, symbol}; fans {name, share, speed, caption}.
    Q_PROPERTY(QVariantList networkTiles READ networkTiles NOTIFY netChanged)
    Q_PROPERTY(QVariantList temperatureTiles READ temperatureTiles NOTIFY sensorsChanged)
    Q_PROPERTY(QVariantList fans READ fans NOTIFY sensorsChanged)

public:
    explicit Measurements(QObject* parent = nullptr);
    ~Measurements() override;

    Monitor* monitor() const;
    void setMonitor(Monitor* monitor);

    bool hasSnapshot() const;
    bool demo() const;
    QVariantList rings() const;
    QVariantList slices() const;
    double barTotal() const;
    QString freeAmount() const;
    QString memoryBarAccessible() const;
    QVariantList tiles() const;
    QStringList featured() const { return featured_; }
    void setFeatured(const QStringList& keys);
    QVariantList topUsers() const;
    int range() const { return range_; }
    void chooseRange(int hours);
    QString historyTitle() const;
    int historySegment() const;
    bool historyDrawable() const;
    QVariantMap memoryLine() const;
    QVariantMap cpuLine() const;
    QVariantList historyTicks() const;
    QVariantList networkTiles() const;
    QVariantList temperatureTiles() const;
    QVariantList fans() const;

    // The curve of a series ("memory" or "cpu") in a width x height box; none with fewer than two
    // points or an empty box.
    std::optional<HistoryChart::Curve> curve(const QString& series, double width, double height) const;

signals:
    void monitorChanged();
    void snapshotChanged();
    void featuredChanged();
    void topUsersChanged();
    void rangeChanged();
    void historyChanged();
    void netChanged();
    void sensorsChanged();

private:
    void announceAll();
    void setRange(int hours);
    std::vector<Corvane::HistoryPoint> points() const;

    QPointer<Monitor> monitor_;
    QStringList featured_;
    int range_ = 24;
};

}  // namespace Quendle
