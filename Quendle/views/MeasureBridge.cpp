/*
 * Carries a monitor's readings, the stored preferences and the settings panel's state into QML,
 * and paints icons and history curves. Measurements caches no readings: its getters build fresh
 * lists and maps from the monitor when QML reads a property, and the monitor's signals become
 * change signals that make QML read again. Defaults feeds its history range into each
 * Measurements, whose historyChanged in turn repaints a HistoryPlot that has it as source. A
 * Measurements made in QML settles its monitor in componentComplete, after its properties are set.
 * The types must be registered before QML that uses them is loaded.
 */
#include "Quendle/views/MeasureBridge.h"
#include "Quendle/app/QmlTypes.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QTimer>

#include <algorithm>

#include "Corvane/Format.h"
#include "Corvane/platform/Platform.h"
#include "Quendle/app/LoginItem.h"
#include "Quendle/app/Monitor.h"
#include "Quendle/views/HistoryChart.h"
#include "Quendle/views/Measures.h"
#include "Quendle/views/Visual.h"

#ifndef QUENDLE_VERSION
// QStringLiteral(QUENDLE_VERSION) further down needs a string literal, so the macro must exist
// even when the build does not define it.
#define QUENDLE_VERSION ""
#endif

namespace Quendle {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
// A missing text becomes an empty string rather than an invalid QVariant, so QML reads a string
// and not undefined.
QVariant q(const std::optional<std::string>& s) { return s ? QVariant(q(*s)) : QVariant(QString()); }
QString symbolOf(const std::string& title) { return q(Symbols::for_(title).value_or("")); }

// QML reads the entries by key, so renaming a key here breaks the views silently. The symbol is
// looked up from the label, so rewording a label can also change or lose its symbol.
QVariantList tileList(const std::vector<Measures::Tile>& tiles) {
    QVariantList out;
    for (const auto& t : tiles)
        out << QVariantMap{{"label", q(t.label)},
                           {"value", q(t.value)},
                           {"sub", q(t.sub)},
                           {"alert", t.alert},
                           {"symbol", symbolOf(t.label)}};
    return out;
}

QVariantMap lineMap(const HistoryChart::Line& l) {
    return {{"title", q(l.title)},
            {"now", q(l.now)},
            {"hot", l.hot},
            {"latest", l.latest},
            {"accessible", q(l.accessibility)}};
}

// Matches a whole argument: "--demo" counts, "--demo=1" does not.
bool processDemo() { return QCoreApplication::arguments().contains(QStringLiteral("--demo")); }

}  // namespace

// ---- Measurements

Measurements::Measurements(QObject* parent) : QObject(parent) {
    range_ = Defaults::shared().historyRange();
    // With this as context, the connection ends when this object does. The link runs one way: a
    // range set on a Measurements is not written back to Defaults.
    connect(&Defaults::shared(), &Defaults::historyRangeChanged, this,
            [this] { setRange(Defaults::shared().historyRange()); });
}

QObject* Measurements::monitorObject() const { return monitor_.data(); }

void Measurements::setMonitor(QObject* object) {
    // Any non-null object counts as a choice made by the caller, and componentComplete then leaves
    // it alone; null does not count.
    if (object) explicitMonitor_ = true;
    auto* m = qobject_cast<Monitor*>(object);
    if (m == monitor_) return;
    // Removes the old monitor's lambdas too, since this is their context; otherwise both monitors
    // would keep announcing changes here.
    if (monitor_) disconnect(monitor_, nullptr, this, nullptr);
    monitor_ = m;
    if (m) {
        // The top users have their own signal but are read from the same snapshot, so the two go
        // out together. A new diagnosis takes this route as well, because rings and tiles depend
        // on its health.
        auto snapshot = [this] {
            emit snapshotChanged();
            emit topUsersChanged();
        };
        connect(m, &Monitor::snapshotChanged, this, snapshot);
        connect(m, &Monitor::diagnosisChanged, this, snapshot);
        connect(m, &Monitor::historyChanged, this, &Measurements::historyChanged);
        connect(m, &Monitor::netChanged, this, &Measurements::netChanged);
        connect(m, &Monitor::sensorsChanged, this, &Measurements::sensorsChanged);
        // QPointer already reads null when destroyed is emitted, so views that read again get the
        // values for having no monitor.
        connect(m, &QObject::destroyed, this, [this] { announceAll(); });
    }
    // Emitted only once monitor_ holds the new pointer, because handlers call the getters straight
    // away.
    emit monitorChanged();
    announceAll();
}

void Measurements::componentComplete() {
    if (explicitMonitor_) return;
    // The nearest context that names a monitor; a view's own still-empty `monitor` property, which
    // its context also answers to, is passed over.
    QObject* found = nullptr;
    // Walks outwards from the object's own context. A value that is not a Monitor casts to null,
    // and the search goes on to the parent. An object created from C++ may have no context at all;
    // the loop is then skipped and the shared monitor is used.
    for (auto* context = qmlContext(this); context && !found; context = context->parentContext())
        found = qobject_cast<Monitor*>(context->contextProperty(QStringLiteral("monitor")).value<QObject*>());
    if (!found) found = Monitor::shared().data();
    setMonitor(found);
}

void Measurements::announceAll() {
    emit snapshotChanged();
    emit topUsersChanged();
    emit historyChanged();
    emit netChanged();
    emit sensorsChanged();
}

// Guards the getters that dereference the snapshot: the monitor may be gone, and its snapshot may
// still be empty.
bool Measurements::hasSnapshot() const { return monitor_ && monitor_->snapshot().has_value(); }
bool Measurements::demo() const { return monitor_ ? monitor_->isDemo() : processDemo(); }

QVariantList Measurements::rings() const {
    QVariantList out;
    if (!hasSnapshot()) return out;
    // Stays empty until there is a diagnosis, so the gauges can be shown before the first one
    // arrives.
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
    // Counts by index because the opacity follows from a slice's position in the list, not from
    // the slice itself.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& s = list[i];
        // The byte count goes out as a double, QML's number type, which holds whole numbers
        // exactly up to 2^53.
        out << QVariantMap{{"id", q(s.id)},
                           {"name", q(s.name)},
                           {"bytes", double(s.bytes)},
                           {"path", q(s.path)},
                           {"symbol", q(s.symbol)},
                           {"opacity", Measures::sliceOpacity(i)},
                           {"amount", q(Corvane::Format::memory(s.bytes))}};
    }
    return out;
}

// Answers 1 instead of 0 when the total is unknown, so that a view can divide by it: 0 / 1 is 0,
// while 0 / 0 would be NaN.
double Measurements::memoryTotal() const {
    if (!hasSnapshot() || monitor_->snapshot()->memory.total == 0) return 1;
    return double(monitor_->snapshot()->memory.total);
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
    // Without a diagnosis the tiles are built as not severe.
    const bool severe = monitor_->diagnosis() && monitor_->diagnosis()->health == Corvane::Health::struggling;
    return tileList(Measures::vitals(*monitor_->snapshot(), severe));
}

void Measurements::setFeatured(const QStringList& keys) {
    // The comparison includes order, so the same keys rearranged count as a change.
    if (keys == featured_) return;
    featured_ = keys;
    emit featuredChanged();
    // topUsers leaves these keys out, so its list has to be read again although the monitor has
    // reported nothing new.
    emit topUsersChanged();
}

QVariantList Measurements::topUsers() const {
    QVariantList out;
    if (!hasSnapshot()) return out;
    std::set<std::string> featured;
    for (const auto& k : featured_) featured.insert(k.toStdString());
    for (const auto& u : Measures::topUsers(*monitor_->snapshot(), featured))
        out << QVariantMap{{"key", q(u.key)},       {"name", q(u.name)}, {"path", q(u.path)},
                           {"symbol", q(u.symbol)}, {"cpu", q(u.cpu)},   {"amount", q(u.memory)}};
    return out;
}

void Measurements::setRange(int hours) {
    if (hours == range_) return;
    range_ = hours;
    // The title and the segment follow rangeChanged. The lines, ticks and curve follow
    // historyChanged, which is needed too because the range decides which points lie in the
    // window, even when the monitor has no new ones.
    emit rangeChanged();
    emit historyChanged();
}

QString Measurements::historyTitle() const { return q(HistoryChart::title(range_)); }
int Measurements::historySegment() const { return HistoryChart::segment(range_).value_or(-1); }

// Cuts the window anew on each call, ending at the current time, so two calls can give different
// points as old ones drop out. A method that needs matching points takes them once and keeps them
// in a local.
std::vector<Corvane::HistoryPoint> Measurements::points() const {
    if (!monitor_) return {};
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
    // An axis needs two ends; the check also keeps front() and back() away from an empty vector.
    if (points.size() < 2) return out;
    for (const auto& t : HistoryChart::ticks(points.front().t, points.back().t))
        out << QVariantMap{{"fraction", t.fraction}, {"label", q(t.label)}};
    return out;
}

std::optional<HistoryChart::Curve> Measurements::curve(const QString& series, double width, double height) const {
    // Any name other than "cpu" selects memory.
    const auto s = series == QLatin1String("cpu") ? HistoryChart::Series::cpu : HistoryChart::Series::memory;
    const auto points = this->points();
    // Written as !(width > 0) so that NaN is refused along with zero and negative sizes. An item
    // not yet laid out has width 0 and gets no curve.
    if (points.size() < 2 || !(width > 0) || !(height > 0)) return std::nullopt;
    return HistoryChart::monotone(HistoryChart::plot(s, points, width, height));
}

QVariantList Measurements::networkTiles() const {
    // Without a monitor the rule is still asked, with no reading, and decides which tiles to give.
    // Temperatures and fans return an empty list instead.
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

// ---- Measure

double Measure::ringArc(double share) const { return Measures::ringArc(share); }
QString Measure::ringAccessible(const QString& label, double share, const QString& value) const {
    return q(Measures::ringAccessibility({label.toStdString(), share, value.toStdString(), false}));
}
QString Measure::percent(double fraction) const { return q(Corvane::Format::percent(fraction)); }
double Measure::segmentWidth(double bytes, double width, double total) const {
    // Both sizes are raised to at least 0 before the cast, so a total of -1 reaches the rule as 0.
    return Measures::segmentWidth(Corvane::Bytes(std::max(bytes, 0.0)), width, Corvane::Bytes(std::max(total, 0.0)));
}
double Measure::shareFill(double share, double width) const { return Measures::shareBarFill(share, width); }
// A position of -1 is treated as 0; cast directly, it would wrap to the largest std::size_t.
double Measure::sliceOpacity(int position) const { return Measures::sliceOpacity(std::size_t(std::max(position, 0))); }
QString Measure::symbol(const QString& title) const { return symbolOf(title.toStdString()); }
QString Measure::detailsTitle(bool open) const { return q(Measures::detailsTitle(open)); }
QString Measure::detailsState(bool open) const { return q(Measures::detailsState(open)); }
QString Measure::topUsersFootnote() const { return QString::fromUtf8(Measures::kTopUsersFootnote); }
QString Measure::fillsIn() const { return QString::fromUtf8(HistoryChart::kFillsIn); }
QString Measure::version() const { return QStringLiteral(QUENDLE_VERSION); }
QString Measure::versionLine() const { return q(Settings::versionLine(QUENDLE_VERSION)); }

// ---- Defaults

namespace {
// Opened afresh for each use. QSettings objects for the same store share their values within a
// process, so a value set through one is seen at once by the next.
QSettings store() { return QSettings(QStringLiteral("Quendle"), QStringLiteral("Quendle")); }
}  // namespace

Defaults& Defaults::shared() {
    static Defaults* d = new Defaults;  // lives as long as the process; the QML engine must not own it
    return *d;
}

bool Defaults::showDetails() const { return store().value(QStringLiteral("showDetails"), false).toBool(); }

void Defaults::setShowDetails(bool on) {
    // Must be read before the write below; afterwards the stored value would equal the new one and
    // no change would be announced.
    const bool changed = on != showDetails();
    // Stored even when equal, so a value put back stands in the settings; written through at once,
    // because the developer modes end the process without the usual teardown.
    QSettings settings = store();
    settings.setValue(QStringLiteral("showDetails"), on);
    settings.sync();
    if (changed) emit showDetailsChanged();
}

int Defaults::historyRange() const {
    bool ok = false;
    const int v = store().value(QStringLiteral("historyRange"), 24).toInt(&ok);
    // Stored text that is no integer, such as "abc", gives 24, just as a missing entry does.
    return ok ? v : 24;
}

void Defaults::setHistoryRange(int hours) {
    // Compared with the effective value, so setting 24 while nothing is stored writes nothing and
    // stays silent.
    if (hours == historyRange()) return;
    store().setValue(QStringLiteral("historyRange"), hours);
    // Each Measurements listens to this and moves its own range along.
    emit historyRangeChanged();
}

// ---- AgentCardModel

AgentCardModel::AgentCardModel(QObject* parent)
    : QObject(parent), setups_(Settings::setups(Settings::executablePath())) {}

QVariantList AgentCardModel::setups() const {
    QVariantList out;
    for (const auto& s : setups_)
        out << QVariantMap{{"name", q(s.name)}, {"text", q(s.text)}, {"tooltip", q(Settings::tooltip(s.name))}};
    return out;
}

QString AgentCardModel::copied() const { return copied_.name() ? q(*copied_.name()) : QString(); }
QString AgentCardModel::title(const QString& name) const { return q(copied_.title(name.toStdString())); }

void AgentCardModel::defaultSchedule(int ms, QObject* context, std::function<void()> run) {
    // Qt drops the timer if the context is destroyed before it fires.
    QTimer::singleShot(ms, Qt::PreciseTimer, context, std::move(run));
}

// Returns a reference to one function shared by the whole process, so a replacement applies to
// every card until it is put back.
AgentCardModel::Schedule& AgentCardModel::schedule() {
    static Schedule s = &AgentCardModel::defaultSchedule;
    return s;
}

void AgentCardModel::press(const QString& name) {
    const auto it = std::find_if(setups_.begin(), setups_.end(), [&](const auto& s) { return q(s.name) == name; });
    // An unknown name leaves the clipboard and the copied state untouched.
    if (it == setups_.end()) return;
    if (auto* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(q(it->text));
    }
    // The delayed reset carries this press's token rather than the name, which would be the same
    // for two presses of one button within the two seconds.
    const auto token = copied_.press(it->name);
    emit copiedChanged();
    // The reset belongs to the application, not to the card: it runs even when the panel has
    // closed, and then finds nothing to clear.
    QPointer<AgentCardModel> self(this);
    schedule()(2000, QCoreApplication::instance(), [self, token] {
        if (!self) return;
        // Expiring a token may leave the name as it was; comparing before and after keeps
        // copiedChanged to real changes.
        const auto before = self->copied_.name();
        self->copied_.expire(token);
        if (self->copied_.name() != before) emit self->copiedChanged();
    });
}

// ---- LoginSwitch

LoginSwitch::Service& LoginSwitch::service() {
    static Service s{[] { return LoginItem::isEnabled(); }, [](bool on) { LoginItem::set(on); }};
    return s;
}

// Starts from the service's state even in demo mode; the demo flag affects what is shown only when
// appear() runs.
LoginSwitch::LoginSwitch(QObject* parent) : QObject(parent), on_(service().isEnabled()), demo_(processDemo()) {}

void LoginSwitch::setDemo(bool d) {
    if (d == demo_) return;
    demo_ = d;
    emit demoChanged();
}

void LoginSwitch::appear() {
    // Re-reading the state is not the person's change: it never registers nor unregisters.
    const bool shown = Settings::loginShownOnAppear(demo_, service().isEnabled());
    if (shown == on_) return;
    on_ = shown;
    emit onChanged();
}

void LoginSwitch::flip(bool on) {
    // Also ends an echo: if onChanged makes a bound control call flip again with the same value,
    // on_ already holds it and the service is not called a second time.
    if (on == on_) return;
    on_ = on;
    emit onChanged();
    service().set(on);
}

// ---- AppIconImage

AppIconImage::AppIconImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setMipmap(true);
}

// Turns a path into an icon by one of two routes. A desktop entry is opened for its icon name,
// which leads to an image file or to the icon theme; another path is read as an image directly.
// Failures on either route come back as a null icon, which valid() reports as false.
QIcon AppIconImage::iconFor(const QString& path) {
    // An image of anyone's making: read only from a regular file, opened without waiting (a named
    // pipe or a device in its place gives no icon instead of a hang), and decoded from memory.
    auto imageFile = [](const QString& file) -> QIcon {
        auto bytes = Corvane::Platform::readWholeFile(file.toStdString(), 8 << 20);
        if (!bytes || bytes->empty()) return {};
        QByteArray data(bytes->data(), static_cast<qsizetype>(bytes->size()));
        // QBuffer refers to data without copying it, so data must outlive both buffer and reader;
        // being declared first, it is destroyed last.
        QBuffer buffer(&data);
        QImageReader reader(&buffer);
        // Vector images are drawn once, large enough for any size the views show.
        if (reader.format().startsWith("svg")) reader.setScaledSize(QSize(256, 256));
        const QImage image = reader.read();
        return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
    };
    if (path.isEmpty()) return {};
    // The suffix test is case-sensitive: "editor.desktop" is read as an entry, "editor.DESKTOP" as
    // an image.
    if (path.endsWith(QLatin1String(".desktop"))) {
        const auto named = Corvane::Platform::desktopEntryIcon(path.toStdString());
        if (!named || named->empty()) return {};
        const QString icon = q(*named);
        // A plain name such as "folder" goes to the icon theme, while "/opt/editor/icon.png" is
        // read as a file.
        if (QFileInfo(icon).isAbsolute()) return imageFile(icon);
        return QIcon::fromTheme(icon);
    }
    return imageFile(path);
}

void AppIconImage::setPath(const QString& path) {
    if (path == path_) return;
    path_ = path;
    // Loaded before the signal because valid shares pathChanged and is computed from icon_. The
    // file is read here, once for each new path, so that painting never touches the disk.
    icon_ = iconFor(path);
    emit pathChanged();
    update();
}

void AppIconImage::paint(QPainter* painter) {
    if (icon_.isNull()) return;
    // Before the item is in a window there is no screen ratio to ask for, so 1 is used.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1;
    const QSize pixels(qRound(width() * ratio), qRound(height() * ratio));
    // The size is already in device pixels, hence the ratio of 1.0: a 32 by 32 item on a screen
    // with ratio 2 asks for 64 by 64 pixels and draws them into its 32 by 32 area. An icon may
    // return a smaller pixmap, so the source rectangle is taken from the pixmap itself.
    const QPixmap pixmap = icon_.pixmap(pixels, 1.0);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(QRectF(0, 0, width(), height()), pixmap, QRectF(pixmap.rect()));
}

// ---- HistoryPlot

HistoryPlot::HistoryPlot(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void HistoryPlot::setSource(Measurements* source) {
    if (source == source_) return;
    // Stops the old source from repainting this item. On the first call the handle is empty and
    // this does nothing.
    disconnect(redraw_);
    source_ = source;
    // A change of range also arrives as historyChanged, so this one connection covers both new
    // points and a new window.
    if (source_) redraw_ = connect(source_, &Measurements::historyChanged, this, [this] { update(); });
    emit sourceChanged();
    update();
}

void HistoryPlot::setSeries(const QString& series) {
    if (series == series_) return;
    series_ = series;
    emit seriesChanged();
    update();
}

void HistoryPlot::setLineColor(const QColor& color) {
    if (color == lineColor_) return;
    lineColor_ = color;
    emit lineColorChanged();
    update();
}

void HistoryPlot::paint(QPainter* painter) {
    if (!source_) return;
    // The curve is computed for each paint at the current size, so resizing needs only a repaint.
    // With too few points the item stays blank.
    const auto curve = source_->curve(series_, width(), height());
    if (!curve) return;
    painter->setRenderHint(QPainter::Antialiasing);
    // White fading downwards, from 22% opacity at the top edge to 2% at the bottom.
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.22f));
    fill.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.02f));
    // Filled before the line is stroked, so that the line lies on top of the area.
    painter->fillPath(HistoryChart::areaPath(*curve, height()), fill);
    QPen pen(lineColor_, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->strokePath(HistoryChart::linePath(*curve), pen);
}

// ---- Registration

namespace {
void registerTypes() {
    qmlRegisterType<Measurements>("Quendle", 1, 0, "Measurements");
    qmlRegisterType<AgentCardModel>("Quendle", 1, 0, "AgentCardModel");
    qmlRegisterType<LoginSwitch>("Quendle", 1, 0, "LoginSwitch");
    qmlRegisterType<AppIconImage>("Quendle", 1, 0, "AppIconImage");
    qmlRegisterType<HistoryPlot>("Quendle", 1, 0, "HistoryPlot");
    // The engine owns the object returned here and deletes it. A separate instance for each engine
    // does no harm, because Measure holds no state.
    qmlRegisterSingletonType<Measure>("Quendle", 1, 0, "Measure",
                                      [](QQmlEngine*, QJSEngine*) -> QObject* { return new Measure; });
    qmlRegisterSingletonType<Defaults>("Quendle", 1, 0, "Defaults", [](QQmlEngine* engine, QJSEngine*) -> QObject* {
        // An engine otherwise takes ownership of the object a singleton provider returns. It would
        // delete the shared Defaults on teardown and leave shared() returning a dangling
        // reference.
        QQmlEngine::setObjectOwnership(&Defaults::shared(), QQmlEngine::CppOwnership);
        (void)engine;
        return &Defaults::shared();
    });
}
}  // namespace
QUENDLE_QML_TYPES(registerTypes)

}  // namespace Quendle
