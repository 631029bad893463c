// The measurement views loaded with the demo monitor: no QML warning, the texts and items they show,
// the switches that persist, the agent buttons. MeasureRender writes PNGs when QUENDLE_RENDER_DIR
// is set (the views_measure_renders test runs it at a device pixel ratio of 2).
#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <chrono>
#include <thread>
#include <atomic>
#include <sys/stat.h>
#include <fcntl.h>

#include <deque>

#include <QtMath>

#include "Corvane/Format.h"
#include "Corvane/platform/Platform.h"
#include "Quendle/core/Demo.h"
#include "Quendle/app/Later.h"
#include "Quendle/app/Monitor.h"
#include "Quendle/views/AgentCardModel.h"
#include "Quendle/views/AppIconImage.h"
#include "Quendle/views/Defaults.h"
#include "Quendle/views/LoginSwitch.h"
#include "Quendle/views/Measure.h"
#include "Quendle/views/Measurements.h"
#include "Support.h"

using namespace Quendle;

namespace {

// A demo monitor that has finished its first refresh.
std::unique_ptr<Monitor> demoMonitor() {
    Monitor::Dependencies d;
    d.arguments = {"quendle", "--demo"};
    d.pollMilliseconds = 3'600'000;
    auto m = std::make_unique<Monitor>(std::move(d));
    EXPECT_TRUE(ViewTest::waitFor([&] { return m->diagnosis().has_value() && !m->history().points().empty(); }));
    return m;
}

class MeasureViews : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settingsDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings("Quendle", "Quendle").clear();
        monitor = demoMonitor();
    }

    // A view; the measurement views get the measurements of `monitor` (the demo one unless the
    // properties name another), with the groups in "featured" left out.
    std::unique_ptr<QQuickView> load(const QString& name, QVariantMap properties = {}, int width = 348) {
        static const QStringList plain = {"DetailsToggle", "AppIcon", "ShareBar"};
        if (name == "AgentCard" || name == "SettingsPanel") {
            auto& agents = agentCards.emplace_back(std::make_unique<AgentCardModel>());
            properties["agents"] = QVariant::fromValue<QObject*>(agents.get());
            if (name == "SettingsPanel") {
                auto& login = loginSwitches.emplace_back(std::make_unique<LoginSwitch>());
                login->setDemo(monitor->isDemo());
                properties["login"] = QVariant::fromValue<QObject*>(login.get());
            }
        } else if (name == "PopoverView") {
            if (!properties.contains("monitor")) properties["monitor"] = QVariant::fromValue<QObject*>(monitor.get());
        } else if (!plain.contains(name)) {
            auto* forMonitor = qobject_cast<Monitor*>(properties.take("monitor").value<QObject*>());
            auto& m = measurements.emplace_back(std::make_unique<Measurements>());
            m->setMonitor(forMonitor ? forMonitor : monitor.get());
            m->setFeatured(properties.take("featured").toStringList());
            properties["measured"] = QVariant::fromValue<QObject*>(m.get());
        }
        if (width > 0 && name != "SettingsPanel" && !properties.contains("width")) properties["width"] = width;
        auto view = ViewTest::show(name, properties, width);
        EXPECT_TRUE(view->rootObject()) << name.toStdString();
        // The window follows the view's size before anything is clicked.
        if (auto* root = view->rootObject()) {
            EXPECT_TRUE(ViewTest::waitFor([&] {
                return qAbs(view->width() - root->width()) < 1 && qAbs(view->height() - root->height()) < 1;
            })) << name.toStdString();
        }
        return view;
    }

    QStringList shownTexts(QQuickView& view) { return ViewTest::texts(view.rootObject()); }

    QTemporaryDir settingsDir;
    std::unique_ptr<Monitor> monitor;
    std::vector<std::unique_ptr<Measurements>> measurements;
    std::vector<std::unique_ptr<AgentCardModel>> agentCards;
    std::vector<std::unique_ptr<LoginSwitch>> loginSwitches;
};

QList<QQuickItem*> allNamed(QQuickItem* root, const QString& name) {
    QList<QQuickItem*> out;
    if (!root) return out;
    if (root->objectName() == name) out << root;
    for (auto* c : root->childItems()) out << allNamed(c, name);
    return out;
}

// QML's warnings, without the renderer's note that a second view reuses its scene graph.
QStringList qmlWarnings(const ViewTest::Warnings& w) {
    QStringList out;
    for (const auto& m : w.messages())
        if (!m.startsWith("Scenegraph already initialized")) out << m;
    return out;
}

bool hasText(const QStringList& texts, const QString& t) { return texts.contains(t); }

// MonoText draws a figure digit by digit; its text is on the row itself.
QQuickItem* monoByText(QQuickItem* root, const QString& text) {
    if (!root) return nullptr;
    if (root->isVisible() && root->property("text").toString() == text && root->inherits("QQuickRow")) return root;
    for (auto* c : root->childItems())
        if (auto* f = monoByText(c, text)) return f;
    return nullptr;
}

}  // namespace

TEST_F(MeasureViews, EveryViewLoadsWithoutAWarning) {
    ViewTest::Warnings warnings;
    for (const char* name : {"GaugeRow", "MemoryBar", "DetailsToggle", "Vitals", "TopUsers", "ExtrasSection",
                             "HistoryCard", "LiveExtras", "SettingsPanel", "AgentCard"}) {
        auto view = load(
            name, name == QString("SettingsPanel") ? QVariantMap{{"source", "Advice from the rules."}} : QVariantMap{});
        ASSERT_TRUE(view->rootObject()) << name;
        EXPECT_GT(view->rootObject()->height(), 0) << name;
        (void)ViewTest::grab(*view);
    }
    EXPECT_TRUE(qmlWarnings(warnings).isEmpty()) << qmlWarnings(warnings).join("\n").toStdString();
}

TEST_F(MeasureViews, GaugesShowTheDemoShares) {
    auto view = load("GaugeRow");
    auto* root = view->rootObject();
    for (const char* label : {"Memory", "CPU", "Disk"}) EXPECT_TRUE(ViewTest::byText(root, label)) << label;
    // Demo: 16 GiB with 15.7 used, busy 0.86, 38 of 494 GB free.
    EXPECT_TRUE(monoByText(root, "98%"));
    EXPECT_TRUE(monoByText(root, "86%"));
    EXPECT_TRUE(monoByText(root, "92%"));
    EXPECT_TRUE(monoByText(root, "16 of 16 GB"));
    EXPECT_TRUE(monoByText(root, "8 cores"));
    EXPECT_TRUE(monoByText(root, "38 GB free"));
    const auto rings = allNamed(root, "ringDial");
    ASSERT_EQ(rings.size(), 3);
    for (auto* r : rings) {
        EXPECT_EQ(r->width(), 56);
        EXPECT_EQ(r->height(), 56);
    }
}

TEST_F(MeasureViews, MemoryBarShowsTheFourLargestTheRestAndFree) {
    auto view = load("MemoryBar");
    const auto texts = shownTexts(*view);
    for (const char* t :
         {"Where your memory is", "Google Chrome", "macOS", "Slack", "zoom.us", "Everything else", "Free"})
        EXPECT_TRUE(hasText(texts, t)) << t;
    EXPECT_FALSE(hasText(texts, "Photos analysis"));
    auto* root = view->rootObject();
    auto* bar = ViewTest::byName(root, "memoryBar");
    auto* chrome = ViewTest::byName(root, "segment_/Applications/Google Chrome.app");
    ASSERT_TRUE(bar && chrome);
    EXPECT_NEAR(chrome->width(), 6757023744.0 * bar->width() / 17179869184.0 - 2, 0.01);
    EXPECT_TRUE(monoByText(root, "310 MB"));  // the free memory
}

// The toggle shows the state it is given and tells of a click; the popover's model stores it.
TEST_F(MeasureViews, DetailsToggleFlipsAndTellsItsParent) {
    auto view = load("DetailsToggle");
    auto* root = view->rootObject();
    QSignalSpy flipped(root, SIGNAL(flipped(bool)));
    EXPECT_TRUE(ViewTest::byText(root, "Show measurements"));
    EXPECT_EQ(root->property("isOpen").toBool(), false);
    auto* chevron = ViewTest::byName(root, "detailsChevron");
    // A click near the left end, far from the text's centre, still counts: the whole card is the button.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                      root->mapToScene(QPointF(root->width() - 40, root->height() / 2)).toPoint());
    EXPECT_TRUE(ViewTest::waitFor([&] { return ViewTest::byText(root, "Hide measurements") != nullptr; }));
    EXPECT_TRUE(ViewTest::waitFor([&] { return chevron->rotation() == 180; }));
    EXPECT_EQ(root->property("isOpen").toBool(), true);
    ASSERT_EQ(flipped.count(), 1);
    EXPECT_EQ(flipped.at(0).at(0).toBool(), true);

    auto open = load("DetailsToggle", {{"isOpen", true}});
    QSignalSpy closed(open->rootObject(), SIGNAL(flipped(bool)));
    EXPECT_TRUE(ViewTest::byText(open->rootObject(), "Hide measurements"));
    ViewTest::click(*open, open->rootObject());
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed.at(0).at(0).toBool(), false);
}

TEST_F(MeasureViews, VitalsAndTopUsers) {
    auto vitals = load("Vitals");
    const auto tiles = shownTexts(*vitals);
    for (const char* t : {"Measured", "Memory used", "Memory free", "Swap", "CPU busy", "Load", "Temperature",
                          "Disk free", "On for", "Pressure high", "of 8 cores", "Warm", "Since the last restart"})
        EXPECT_TRUE(hasText(tiles, t)) << t;

    auto top =
        load("TopUsers", {{"featured", QStringList{"/Applications/Google Chrome.app", "/Applications/Slack.app"}}});
    const auto rows = shownTexts(*top);
    for (const char* t : {"Also using memory", "macOS", "zoom.us", "Photos analysis", "Spotify", "Mail"})
        EXPECT_TRUE(hasText(rows, t)) << t;
    EXPECT_FALSE(hasText(rows, "Google Chrome"));
    EXPECT_FALSE(hasText(rows, "Spotlight"));  // the sixth
    EXPECT_TRUE(hasText(
        rows, "Some of macOS's own processes can't be read without admin rights, so the macOS figure is partial."));
    EXPECT_TRUE(monoByText(top->rootObject(), "34% CPU"));
}

TEST_F(MeasureViews, HistoryCardDrawsTheDemoDayAndPersistsTheRange) {
    auto view = load("HistoryCard");
    auto* root = view->rootObject();
    EXPECT_TRUE(ViewTest::byText(root, "The last day"));
    EXPECT_TRUE(ViewTest::shown(ViewTest::byName(root, "historyCharts")));
    EXPECT_FALSE(ViewTest::shown(ViewTest::byName(root, "historyFillsIn")));
    auto* memoryNow = ViewTest::byName(root, "memoryNow");
    ASSERT_TRUE(memoryNow);
    EXPECT_EQ(memoryNow->property("text").toString(), "Now 93%");
    EXPECT_EQ(ViewTest::byName(root, "memoryChart")->height(), 56);
    EXPECT_EQ(ViewTest::byName(root, "rangePicker")->property("selected").toInt(), 1);

    ViewTest::click(*view, ViewTest::byName(root, "range_1"));
    EXPECT_TRUE(ViewTest::waitFor([&] { return ViewTest::byText(root, "The last hour") != nullptr; }));
    EXPECT_EQ(QSettings("Quendle", "Quendle").value("historyRange").toInt(), 1);
    auto again = load("HistoryCard");
    EXPECT_TRUE(ViewTest::byText(again->rootObject(), "The last hour"));
    EXPECT_EQ(ViewTest::byName(again->rootObject(), "rangePicker")->property("selected").toInt(), 0);

    // A hand-written 6 reads as the last day with neither segment chosen.
    QSettings("Quendle", "Quendle").setValue("historyRange", 6);
    auto six = load("HistoryCard");
    EXPECT_TRUE(ViewTest::byText(six->rootObject(), "The last day"));
    EXPECT_EQ(ViewTest::byName(six->rootObject(), "rangePicker")->property("selected").toInt(), -1);
}

TEST_F(MeasureViews, LiveExtrasShowTheDemoReadings) {
    auto view = load("LiveExtras");
    const auto texts = shownTexts(*view);
    for (const char* t : {"Network and sensors", "Download", "Upload", "CPU temperature", "GPU temperature", "Left fan",
                          "Right fan", "Close to full speed. Your Mac is working to stay cool."})
        EXPECT_TRUE(hasText(texts, t)) << t;
    auto* root = view->rootObject();
    EXPECT_TRUE(monoByText(root, "2.4 MB/s"));
    EXPECT_TRUE(monoByText(root, "5400 rpm"));
    EXPECT_TRUE(monoByText(root, "88°C"));
}

TEST_F(MeasureViews, SettingsPanelUnderDemo) {
    int sets = 0;
    auto saved = LoginSwitch::service();
    LoginSwitch::service() = {[] { return false; }, [&](bool) { ++sets; }};
    auto view = load(
        "SettingsPanel",
        {{"source", "Advice from Quendle's rules, worked out on this computer. A very long sentence that wraps."}});
    auto* root = view->rootObject();
    EXPECT_EQ(root->width(), 300);
    auto* toggle = ViewTest::byName(root, "loginSwitch");
    ASSERT_TRUE(toggle);
    // Under --demo it shows on, and showing the state registers nothing.
    EXPECT_TRUE(ViewTest::waitFor([&] { return toggle->property("checked").toBool(); }));
    EXPECT_EQ(sets, 0);
    EXPECT_TRUE(ViewTest::byText(root, "Open Quendle when you log in"));
    EXPECT_TRUE(ViewTest::byText(root, "AI agents"));
    EXPECT_TRUE(ViewTest::byText(root, "Quendle " + Measure().version()));
    EXPECT_GT(ViewTest::byName(root, "sourceLine")->property("lineCount").toInt(), 1);
    ViewTest::click(*view, toggle);
    EXPECT_FALSE(toggle->property("checked").toBool());
    EXPECT_EQ(sets, 1);
    LoginSwitch::service() = saved;
}

namespace {

// A monitor's dependencies whose every measurement is `snapshot()`, with no history, no words, no
// network counters and no sensors.
Monitor::Dependencies measuring(std::function<Corvane::Snapshot()> snapshot) {
    Monitor::Dependencies d = Monitor::Dependencies::live({"quendle"});
    d.historyPath = {};
    d.pollMilliseconds = 3'600'000;
    d.needsWords = [](const Corvane::Snapshot&) { return false; };
    d.regularApps = [] { return Corvane::Sampler::RegularApps{}; };
    d.sample = [snapshot](const Corvane::Sampler::RegularApps&, Corvane::PID) { return snapshot(); };
    d.readNet = [] { return Corvane::NetCounters{}; };
    d.readSensors = [] { return Corvane::SensorReading{}; };
    return d;
}

}  // namespace

// A machine measured once: no rate yet, one history point, only a GPU temperature, no fans.
TEST_F(MeasureViews, FirstMeasurementOfAQuietMachine) {
    Monitor::Dependencies d = measuring([] {
        Corvane::Snapshot s = Demo::snapshot();
        s.groups.clear();
        return s;
    });
    d.readSensors = [] {
        Corvane::SensorReading r;
        r.gpu = 61;
        return r;
    };
    Monitor quiet(std::move(d));
    ASSERT_TRUE(ViewTest::waitFor([&] { return quiet.diagnosis().has_value(); }));
    ASSERT_EQ(quiet.history().points().size(), 1u);
    const QVariantMap withQuiet{{"monitor", QVariant::fromValue<QObject*>(&quiet)}};

    ViewTest::Warnings warnings;
    auto live = load("LiveExtras", withQuiet);
    auto* root = live->rootObject();
    EXPECT_EQ(ViewTest::texts(root).count("Measuring"), 2);
    EXPECT_TRUE(ViewTest::shown(ViewTest::byName(root, "temperatureRow")));
    EXPECT_TRUE(ViewTest::byText(root, "Not reported"));
    EXPECT_FALSE(ViewTest::byName(root, "fan_0"));

    auto history = load("HistoryCard", withQuiet);
    EXPECT_FALSE(ViewTest::shown(ViewTest::byName(history->rootObject(), "historyCharts")));
    EXPECT_TRUE(ViewTest::byText(history->rootObject(),
                                 "The chart fills in as Quendle measures. Check back in a few minutes."));

    // With no group the memory bar holds only the rest of used memory, and the list only its label
    // and footnote.
    auto bar = load("MemoryBar", withQuiet);
    EXPECT_TRUE(ViewTest::byText(bar->rootObject(), "Everything else"));
    EXPECT_TRUE(ViewTest::byText(bar->rootObject(), "Free"));
    auto top = load("TopUsers", withQuiet);
    const auto listed = ViewTest::texts(top->rootObject());  // the label's symbol, the label, the footnote
    EXPECT_EQ(listed.size(), 3) << listed.join(", ").toStdString();
    EXPECT_TRUE(listed.contains("Also using memory"));
    EXPECT_TRUE(qmlWarnings(warnings).isEmpty()) << qmlWarnings(warnings).join("\n").toStdString();
}

TEST(LoginSwitchModel, OnlyThePersonsChangesRegister) {
    auto saved = LoginSwitch::service();
    bool enabled = true;
    std::vector<bool> sets;
    LoginSwitch::service() = {[&] { return enabled; }, [&](bool on) { sets.push_back(on); }};
    LoginSwitch s;
    s.setDemo(false);
    EXPECT_TRUE(s.on());  // the first value is the real status
    enabled = false;      // awaiting approval, say: not registered
    s.appear();
    EXPECT_FALSE(s.on());
    s.flip(true);
    s.flip(false);
    s.setDemo(true);
    s.appear();
    EXPECT_TRUE(s.on());
    EXPECT_EQ(sets, (std::vector<bool>{true, false}));
    LoginSwitch::service() = saved;
}

TEST_F(MeasureViews, AgentButtonsCopyTheSnippetAndKeepTheirOwnTimers) {
    std::deque<std::function<void()>> resets;
    auto saved = Later::scheduler();
    Later::scheduler() = [&](int ms, QObject*, std::function<void()> run) {
        EXPECT_EQ(ms, 2000);
        resets.push_back(std::move(run));
    };
    auto view = load("AgentCard");
    auto* root = view->rootObject();
    auto* codex = ViewTest::byName(root, "setup_Codex");
    auto* claude = ViewTest::byName(root, "setup_Claude Code");
    auto* json = ViewTest::byName(root, "setup_JSON");
    ASSERT_TRUE(codex && claude && json);
    EXPECT_EQ(json->property("toolTip").toString(),
              "For Claude Desktop, Cursor and other apps with an MCP settings file");
    EXPECT_EQ(codex->property("toolTip").toString(), "Paste this in Terminal");

    const QString exe = QString::fromStdString(Settings::executablePath());
    ViewTest::click(*view, codex);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "codex mcp add quendle -- \"" + exe + "\" mcp");
    EXPECT_EQ(codex->property("text").toString(), "Copied");
    ViewTest::click(*view, claude);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "claude mcp add quendle -- \"" + exe + "\" mcp");
    EXPECT_EQ(codex->property("text").toString(), "Codex");
    EXPECT_EQ(claude->property("text").toString(), "Copied");
    ASSERT_EQ(resets.size(), 2u);
    resets.front()();  // Codex's two seconds are over: Claude Code stays "Copied"
    EXPECT_EQ(claude->property("text").toString(), "Copied");
    resets.back()();
    EXPECT_EQ(claude->property("text").toString(), "Claude Code");

    ViewTest::click(*view, json);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), Settings::setups(exe.toStdString())[2].text);
    Later::scheduler() = saved;
}

TEST_F(MeasureViews, AppIconShowsAnImageFileOrTheSymbolTile) {
    QTemporaryDir dir;
    const QString png = dir.filePath("icon.png");
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(png));
    const QString text = dir.filePath("notes.txt");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    f.close();
    struct Case {
        QString path;
        bool image;
    };
    const Case cases[] = {
        {png, true}, {text, false}, {dir.filePath("gone.png"), false}, {"", false}, {dir.path(), false}};
    for (const auto& c : cases) {
        auto view = load("AppIcon", {{"path", c.path}, {"symbol", "app"}, {"size", 20}}, 0);
        auto* root = view->rootObject();
        EXPECT_EQ(ViewTest::shown(ViewTest::byName(root, "appIconImage")), c.image) << c.path.toStdString();
        EXPECT_EQ(ViewTest::shown(ViewTest::byName(root, "appIconTile")), !c.image) << c.path.toStdString();
    }
}

TEST(AppIconImage, ADesktopEntryShowsItsIconLine) {
    QTemporaryDir dir;
    const QString png = dir.filePath("chat.png");
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(png));
    auto entry = [&](const QString& name, const QString& icon) {
        const QString path = dir.filePath(name + ".desktop");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true\n" +
                 (icon.isEmpty() ? QString() : "Icon=" + icon + "\n"))
                    .toUtf8());
        return path;
    };
    const QString withFile = entry("file", png);
    if (!Corvane::Platform::desktopEntryIcon(withFile.toStdString()))
        GTEST_SKIP() << "the platform layer does not read desktop entries yet";
    EXPECT_FALSE(AppIconImage::iconFor(withFile).isNull());
    EXPECT_TRUE(AppIconImage::iconFor(entry("none", "")).isNull());
    EXPECT_TRUE(AppIconImage::iconFor(entry("gone", dir.filePath("gone.png"))).isNull());
    EXPECT_TRUE(AppIconImage::iconFor(entry("unthemed", "no-such-icon-in-any-theme-quendle")).isNull());
}

// An Icon= that names a named pipe gives no icon at once: the view never waits for a writer.
TEST(AppIconImage, ANamedPipeGivesNoIconWithoutWaiting) {
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("icon.png").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const QString entryPath = dir.filePath("piped.desktop");
    QFile f(entryPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("[Desktop Entry]\nType=Application\nName=Piped\nExec=/bin/true\nIcon=" + fifo + "\n").c_str());
    f.close();
    for (const QString& path : {entryPath, QString::fromStdString(fifo)}) {
        // Should the lookup block in open(), a writer after ten seconds lets it go, and the test fails.
        std::atomic<bool> done{false}, released{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            while (!done) {
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    released = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        const bool none = AppIconImage::iconFor(path).isNull();
        done = true;
        watchdog.join();
        EXPECT_TRUE(none) << path.toStdString();
        EXPECT_FALSE(released) << "the lookup waited for a writer of the pipe: " << path.toStdString();
    }
}

TEST_F(MeasureViews, ShareBarFills) {
    for (auto [share, fill] : {std::pair{0.0, 4.0}, {0.5, 100.0}, {2.0, 200.0}}) {
        auto view = load("ShareBar", {{"share", share}, {"width", 200}}, 200);
        auto* bar = ViewTest::byName(view->rootObject(), "shareFill");
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->width(), fill) << share;
    }
}

TEST_F(MeasureViews, RingFigureStartsAtItsShareAndCountsToEachNewOne) {
    ViewTest::Warnings warnings;
    auto view = ViewTest::show("Ring", {{"label", "CPU"}, {"share", 0.25}, {"value", "8 cores"}}, 56);
    auto* ring = view->rootObject();
    ASSERT_TRUE(ring);
    auto* figure = ViewTest::byName(ring, "ringPercent");
    ASSERT_TRUE(figure);
    const auto shown = [&] { return figure->property("text").toString().toStdString(); };
    // On first appearance the figure is already the share's own text.
    EXPECT_EQ(shown(), Corvane::Format::percent(0.25));

    // A change starts from the figure on show and always ends on the exact text of the new share.
    for (auto [from, to] : {std::pair{0.25, 0.987}, {0.987, 0.004}, {0.004, 0.5}}) {
        ring->setProperty("share", to);
        EXPECT_EQ(shown(), Corvane::Format::percent(from)) << to;
        EXPECT_TRUE(ViewTest::waitFor([&] { return shown() == Corvane::Format::percent(to); })) << to;
        ViewTest::waitFor([] { return false; }, 450);
        EXPECT_EQ(shown(), Corvane::Format::percent(to)) << to;
    }
    EXPECT_TRUE(qmlWarnings(warnings).isEmpty()) << qmlWarnings(warnings).join("\n").toStdString();
}

// ---- Renders

namespace {

// An item's place in a picture of twice the point size, in pixels.
QRect pixelsOf(const QQuickItem* item) {
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return QRectF(r.topLeft() * 2, r.size() * 2).toAlignedRect();
}

int countIn(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
    int n = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) n += test(image.pixelColor(x, y));
    return n;
}
bool lit(QColor c) { return c.lightness() > 120; }
bool white(QColor c) { return c.red() > 215 && c.green() > 215 && c.blue() > 215; }
bool alertRed(QColor c) { return c.red() > 220 && c.green() < 110 && c.blue() < 100; }

}  // namespace

// A sampler whose groups add up to more than the memory in use (8,000 forked children counted in
// full, 22 GB where 9.8 GB are used): every segment ends inside the bar, the bar inside its card.
// Written to PNG when QUENDLE_RENDER_DIR is set.
TEST_F(MeasureViews, RenderOfGroupsPastTheTotalEndsInsideTheCard) {
    Monitor::Dependencies d = measuring([] {
        Corvane::Snapshot s = Demo::snapshot();
        constexpr Corvane::Bytes GiB = 1ull << 30;
        s.memory.total = 24 * GiB;
        s.memory.active = static_cast<Corvane::Bytes>(9.8 * GiB);
        s.memory.inactive = s.memory.wired = s.memory.compressed = s.memory.speculative = 0;
        s.groups.resize(4);
        s.groups[0].memory = 22 * GiB;
        s.groups[1].memory = 4 * GiB;
        return s;
    });
    Monitor overfull(std::move(d));
    ASSERT_TRUE(ViewTest::waitFor([&] { return overfull.diagnosis().has_value(); }));
    auto view = load("MemoryBar", {{"monitor", QVariant::fromValue<QObject*>(&overfull)}});
    ViewTest::waitFor([] { return false; }, 700);  // past the segments' glide
    auto* root = view->rootObject();
    auto* bar = ViewTest::byName(root, "memoryBar");
    ASSERT_TRUE(bar);
    double end = 0;
    int count = 0;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName().startsWith("segment_")) {
            ++count;
            end = std::max(end, item->mapToItem(bar, QPointF(item->width(), 0)).x());
        }
        for (auto* c : item->childItems()) walk(c);
    };
    walk(root);
    EXPECT_EQ(count, 4);
    EXPECT_LE(end, bar->width() + 0.01) << "the last segment ends " << end - bar->width() << " past the bar";
    EXPECT_GT(end, bar->width() - 10) << "the groups fill the bar";
    const QPointF barEnd = bar->mapToItem(root, QPointF(bar->width(), 0));
    EXPECT_LE(barEnd.x(), root->width() - 8) << "the bar ends inside its card";

    const QImage image = ViewTest::grab(*view).convertToFormat(QImage::Format_ARGB32);
    const QByteArray dir = qgetenv("QUENDLE_RENDER_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(QString::fromUtf8(dir));
        EXPECT_TRUE(image.save(QString::fromUtf8(dir) + "/MemoryBarPastTheTotal.png"));
    }
    // Nothing of the segments to the right of the bar, up to the picture's edge.
    const double scale = image.width() / root->width();
    const QPointF top = bar->mapToItem(root, QPointF(bar->width() + 1, 0));
    const QRect beyond(qRound(top.x() * scale), qRound(top.y() * scale), image.width() - qRound(top.x() * scale),
                       qRound(bar->height() * scale));
    EXPECT_EQ(countIn(image, beyond, lit), 0);
}

TEST_F(MeasureViews, RenderEachView) {
    const QByteArray dir = qgetenv("QUENDLE_RENDER_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "QUENDLE_RENDER_DIR not set";
    QDir().mkpath(QString::fromUtf8(dir));
    Defaults::shared().setShowDetails(true);
    // Each view and what its picture must show: texts drawn in their places, and for some a colour
    // in a named item (the alert red of the memory ring and of the memory history line, the white
    // of the largest memory segment and of the CPU line, the fan symbol).
    struct Mark {
        const char* item;
        std::function<bool(QColor)> colour;
        int atLeast;
    };
    const struct {
        const char* name;
        QStringList texts;
        std::vector<Mark> marks;
    } views[] = {
        {"GaugeRow", {"Memory", "CPU", "Disk"}, {{"ringDial", alertRed, 500}}},
        {"MemoryBar",
         {"Where your memory is", "Google Chrome", "Everything else", "Free"},
         {{"memoryBar", white, 400}}},
        {"DetailsToggle", {"Hide measurements"}, {{"detailsChevron", lit, 10}}},
        {"Vitals",
         {"Measured", "Memory used", "Memory free", "Swap", "CPU busy", "Load", "Temperature", "Disk free", "On for"},
         {}},
        {"TopUsers", {"Also using memory", "macOS", "zoom.us"}, {}},
        {"ExtrasSection", {"The last day", "Network and sensors", "Left fan"}, {}},
        {"HistoryCard", {"The last day", "Memory", "CPU"}, {{"memoryPlot", alertRed, 300}, {"cpuPlot", white, 300}}},
        {"LiveExtras", {"Network and sensors", "Download", "Upload", "Left fan", "Right fan"}, {{"fan_0", white, 400}}},
        {"SettingsPanel",
         {"Open Quendle when you log in", "Advice from Quendle's own rules, worked out on this Mac."},
         {}},
        {"AgentCard", {"AI agents"}, {}},
    };
    for (const auto& v : views) {
        QVariantMap properties;
        if (v.name == QString("SettingsPanel"))
            properties["source"] = "Advice from Quendle's own rules, worked out on this Mac.";
        if (v.name == QString("DetailsToggle")) properties["isOpen"] = true;
        auto view = load(v.name, properties);
        ViewTest::waitFor([] { return false; }, 100);
        const QImage image = ViewTest::grab(*view).convertToFormat(QImage::Format_ARGB32);
        EXPECT_TRUE(image.save(QString::fromUtf8(dir) + "/" + v.name + ".png")) << v.name;
        auto* root = view->rootObject();
        EXPECT_EQ(image.size(), QSize(qRound(root->width() * 2), qRound(root->height() * 2))) << v.name;
        for (const auto& t : v.texts) {
            auto* text = ViewTest::byText(root, t);
            ASSERT_TRUE(text) << v.name << ": " << t.toStdString();
            EXPECT_TRUE(image.rect().contains(pixelsOf(text)))
                << v.name << ": " << t.toStdString() << " outside the picture";
            EXPECT_GE(countIn(image, pixelsOf(text), lit), 15) << v.name << ": " << t.toStdString() << " not drawn";
        }
        for (const auto& m : v.marks) {
            auto* item = ViewTest::byName(root, m.item);
            ASSERT_TRUE(item) << v.name << ": " << m.item;
            EXPECT_GE(countIn(image, pixelsOf(item), m.colour), m.atLeast) << v.name << ": " << m.item;
        }
    }
    // The last hour of the demo history.
    Defaults::shared().setHistoryRange(1);
    {
        auto hour = load("HistoryCard");
        const QImage image = ViewTest::grab(*hour).convertToFormat(QImage::Format_ARGB32);
        EXPECT_TRUE(image.save(QString::fromUtf8(dir) + "/HistoryCardHour.png"));
        EXPECT_TRUE(ViewTest::byText(hour->rootObject(), "The last hour"));
        EXPECT_GE(countIn(image, pixelsOf(ViewTest::byName(hour->rootObject(), "cpuPlot")), white), 300);
    }
    Defaults::shared().setHistoryRange(24);
    // The whole popover with the details shown, tall enough to show everything: from the headline
    // to the last fan card, and the footer under it.
    auto view = load("PopoverView", {{"maxHeight", 4000}}, 0);
    auto* popover = view->rootObject()->property("popover").value<QObject*>();
    ASSERT_TRUE(popover);
    popover->setProperty("showDetails", true);
    ViewTest::waitFor([] { return false; }, 600);  // the springs settle
    const QImage image = ViewTest::grab(*view).convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(image.save(QString::fromUtf8(dir) + "/PopoverDetails.png"));
    auto* root = view->rootObject();
    auto* scroll = ViewTest::byName(root, "scroll");
    EXPECT_DOUBLE_EQ(scroll->height(), scroll->property("contentHeight").toDouble());  // no scrolling
    EXPECT_EQ(image.height(), qRound(root->height() * 2));
    for (const char* t :
         {"What to do", "Where your memory is", "Measured", "Also using memory", "The last day", "Right fan"}) {
        auto* text = ViewTest::byText(root, t);
        ASSERT_TRUE(text) << t;
        EXPECT_GE(countIn(image, pixelsOf(text), lit), 15) << t;
    }
    EXPECT_LT(pixelsOf(ViewTest::byText(root, "Right fan")).bottom(), pixelsOf(ViewTest::byName(root, "footer")).top());
}

TEST_F(MeasureViews, MemoryBarIsOneAccessibleElementWithItsChildrensLabels) {
    QAccessible::setActive(true);
    auto view = load("MemoryBar");
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(view->rootObject());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->role(), QAccessible::StaticText);
    // The demo: the four largest groups, the rest, and the free memory.
    EXPECT_EQ(bar->text(QAccessible::Name).toStdString(),
              "Where your memory is, Google Chrome, 6.3 GB, macOS, 2.4 GB, Slack, 1.9 GB, zoom.us, 1.2 GB, "
              "Everything else, 3.9 GB, Free, 310 MB");
    // Nothing inside it is an element of its own.
    QStringList children;
    for (int i = 0; i < bar->childCount(); ++i)
        children << QString("%1 \"%2\"").arg(bar->child(i)->role()).arg(bar->child(i)->text(QAccessible::Name));
    EXPECT_TRUE(children.isEmpty()) << children.join(", ").toStdString();
}
