#pragma once
// The measurement views' bridges to QML (URI "Quendle" 1.0):
// - `Measurements`: what GaugeRow, MemoryBar, Vitals, TopUsers, HistoryCard and LiveExtras show,
//   read from a Monitor (its `monitor` property, else the context property "monitor", else the
//   app's shared monitor) and re-announced whenever the monitor's values change;
// - `Measure`: the stateless rules the views draw with (arc clamp, widths, texts);
// - `Defaults`: the user defaults `showDetails` and `historyRange`;
// - `AgentCardModel`, `LoginSwitch`: the settings panel's state;
// - `AppIconImage`: an application's own icon, drawn when there is one;
// - `HistoryPlot`: one series of the history chart, its area and its line.

#include <QObject>
#include <QColor>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickPaintedItem>
#include <QIcon>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <set>
#include <string>

#include "Corvane/History.h"
#include "Quendle/views/HistoryChart.h"
#include "Quendle/views/Settings.h"

namespace Quendle {

class Monitor;

class Measurements : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject* monitor READ monitorObject WRITE setMonitor NOTIFY monitorChanged)
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot NOTIFY snapshotChanged)
    Q_PROPERTY(bool demo READ demo NOTIFY monitorChanged)
    // Gauges: {label, share, arc, percent, value, alert, accessible}, memory, CPU, disk.
    Q_PROPERTY(QVariantList rings READ rings NOTIFY snapshotChanged)
    // Memory bar: {id, name, bytes, width share..., path, symbol, opacity, amount}.
    Q_PROPERTY(QVariantList slices READ slices NOTIFY snapshotChanged)
    Q_PROPERTY(double memoryTotal READ memoryTotal NOTIFY snapshotChanged)
    Q_PROPERTY(QString freeAmount READ freeAmount NOTIFY snapshotChanged)
    // The memory bar's label as one accessibility element.
    Q_PROPERTY(QString memoryBarAccessible READ memoryBarAccessible NOTIFY snapshotChanged)
    // "Measured" tiles {label, value, sub, alert, symbol}, severe when the health is struggling.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY snapshotChanged)
    // The group keys a recommendation speaks for, left out of `topUsers`.
    Q_PROPERTY(QStringList featured READ featured WRITE setFeatured NOTIFY featuredChanged)
    // {key, name, path, symbol, cpu, amount}.
    Q_PROPERTY(QVariantList topUsers READ topUsers NOTIFY topUsersChanged)
    // History: the range in hours, its title, the picker's segment (-1: none), whether to draw.
    Q_PROPERTY(int range READ range WRITE setRange NOTIFY rangeChanged)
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

    QObject* monitorObject() const;
    // A null monitor leaves the choice to the context when the component completes.
    void setMonitor(QObject* monitor);
    void classBegin() override {}
    void componentComplete() override;

    bool hasSnapshot() const;
    bool demo() const;
    QVariantList rings() const;
    QVariantList slices() const;
    double memoryTotal() const;
    QString freeAmount() const;
    QString memoryBarAccessible() const;
    QVariantList tiles() const;
    QStringList featured() const { return featured_; }
    void setFeatured(const QStringList& keys);
    QVariantList topUsers() const;
    int range() const { return range_; }
    void setRange(int hours);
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
    std::vector<Corvane::HistoryPoint> points() const;

    QPointer<Monitor> monitor_;
    QStringList featured_;
    int range_ = 24;
    bool explicitMonitor_ = false;
};

class Measure : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString topUsersFootnote READ topUsersFootnote CONSTANT)
    Q_PROPERTY(QString fillsIn READ fillsIn CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
public:
    using QObject::QObject;
    Q_INVOKABLE double ringArc(double share) const;
    // "Memory 53% used, 8.5 of 16 GB".
    Q_INVOKABLE QString ringAccessible(const QString& label, double share, const QString& value) const;
    Q_INVOKABLE QString percent(double fraction) const;
    Q_INVOKABLE double segmentWidth(double bytes, double width, double total) const;
    Q_INVOKABLE double shareFill(double share, double width) const;
    Q_INVOKABLE double sliceOpacity(int position) const;
    // The symbol of a section or tile title; empty when it has none.
    Q_INVOKABLE QString symbol(const QString& title) const;
    Q_INVOKABLE QString detailsTitle(bool open) const;
    Q_INVOKABLE QString detailsState(bool open) const;
    QString topUsersFootnote() const;
    QString fillsIn() const;
    QString version() const;
    QString versionLine() const;
};

// The user defaults of the popover, stored in the app's settings and announced on change.
class Defaults : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showDetails READ showDetails WRITE setShowDetails NOTIFY showDetailsChanged)
    Q_PROPERTY(int historyRange READ historyRange WRITE setHistoryRange NOTIFY historyRangeChanged)
public:
    using QObject::QObject;
    static Defaults& shared();
    bool showDetails() const;
    void setShowDetails(bool on);
    int historyRange() const;
    void setHistoryRange(int hours);
signals:
    void showDetailsChanged();
    void historyRangeChanged();
};

class AgentCardModel : public QObject {
    Q_OBJECT
    // {name, text, tooltip}, in order.
    Q_PROPERTY(QVariantList setups READ setups CONSTANT)
    Q_PROPERTY(QString copied READ copied NOTIFY copiedChanged)
public:
    explicit AgentCardModel(QObject* parent = nullptr);
    QVariantList setups() const;
    QString copied() const;
    Q_INVOKABLE QString title(const QString& name) const;
    // Puts the set-up's text on the clipboard and shows "Copied" on its button for two seconds.
    Q_INVOKABLE void press(const QString& name);

    // How a reset is scheduled: after `ms` milliseconds, on the main thread, held by `context`.
    // Tests replace it to run resets by hand.
    using Schedule = std::function<void(int ms, QObject* context, std::function<void()> run)>;
    static Schedule& schedule();
    static void defaultSchedule(int ms, QObject* context, std::function<void()> run);
signals:
    void copiedChanged();

private:
    std::vector<Settings::Setup> setups_;
    Settings::Copied copied_;
};

class LoginSwitch : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool on READ on NOTIFY onChanged)
    Q_PROPERTY(bool demo READ demo WRITE setDemo NOTIFY demoChanged)
public:
    explicit LoginSwitch(QObject* parent = nullptr);
    bool on() const { return on_; }
    bool demo() const { return demo_; }
    void setDemo(bool d);
    // The panel came on screen: show the real state again (on under "--demo").
    Q_INVOKABLE void appear();
    // The person flipped the switch: register or unregister.
    Q_INVOKABLE void flip(bool on);

    // The login item; tests substitute it.
    struct Service {
        std::function<bool()> isEnabled;
        std::function<void(bool)> set;
    };
    static Service& service();
signals:
    void onChanged();
    void demoChanged();

private:
    bool on_ = false;
    bool demo_ = false;
};

class AppIconImage : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    // Whether the path gave an icon to draw; without one the view shows its symbol tile.
    Q_PROPERTY(bool valid READ valid NOTIFY pathChanged)
public:
    explicit AppIconImage(QQuickItem* parent = nullptr);
    QString path() const { return path_; }
    void setPath(const QString& path);
    bool valid() const { return !icon_.isNull(); }
    void paint(QPainter* painter) override;

    // The icon for a path: an image file Qt reads, or a desktop entry's Icon= (a theme name or an
    // absolute image path); null when the path is absent or gives none.
    static QIcon iconFor(const QString& path);
signals:
    void pathChanged();

private:
    QString path_;
    QIcon icon_;
};

// The area under a series and its line, drawn by the item itself so that the painting never leaves
// what the scene graph lets it paint (a scroll area's clip included) in the software renderer.
class HistoryPlot : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(Quendle::Measurements* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QString series READ series WRITE setSeries NOTIFY seriesChanged)
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor NOTIFY lineColorChanged)
public:
    explicit HistoryPlot(QQuickItem* parent = nullptr);
    Measurements* source() const { return source_; }
    void setSource(Measurements* source);
    QString series() const { return series_; }
    void setSeries(const QString& series);
    QColor lineColor() const { return lineColor_; }
    void setLineColor(const QColor& color);
    void paint(QPainter* painter) override;
signals:
    void sourceChanged();
    void seriesChanged();
    void lineColorChanged();

private:
    QPointer<Measurements> source_;
    QMetaObject::Connection redraw_;
    QString series_ = "memory";
    QColor lineColor_ = Qt::white;
};

}  // namespace Quendle
