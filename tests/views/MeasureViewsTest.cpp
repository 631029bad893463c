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
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <chrono>
#include <thread>
#include <atomic>
#include <sys/stat.h>
#include <fcntl.h>

#include <deque>
#include <functional>

#include <QtMath>
#include <QPointer>

#include "Corvane/Format.h"
#include "Corvane/Rules.h"
#include "Corvane/platform/Platform.h"
#include "Quendle/core/Demo.h"
#include "Quendle/app/Later.h"
#include "Quendle/app/Monitor.h"
#include "Quendle/views/AgentCardModel.h"
#include "Quendle/views/AppIconImage.h"
#include "Quendle/views/IconDecoder.h"
#include "Quendle/views/Defaults.h"
#include "Quendle/views/LoginSwitch.h"
#include "Quendle/views/Settings.h"
#include "Quendle/views/MeasureKit.h"
#include "Quendle/views/RingList.h"
#include "Quendle/views/MeasurementsModel.h"
#include "Quendle/views/PopoverModel.h"
#include "Support.h"

using namespace Quendle;

namespace {

// A demo monitor that has finished its first refresh.
std::unique_ptr<Monitor> demoMonitor() {
    // The "--demo" argument makes this a demo monitor. The poll interval of 3,600,000 ms is an
    // hour, so no second measurement changes the figures while a test runs.
    Monitor::Dependencies d;
    d.arguments = {"quendle", "--demo"};
    d.pollMilliseconds = 3'600'000;
    auto m = std::make_unique<Monitor>(std::move(d));
    // The verdict and the first history point are both waited for, since the views read both.
    // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
    // function that gives one.
    EXPECT_TRUE(ViewTest::waitFor([&] { return m->diagnosis().has_value() && !m->history().points().empty(); }));
    return m;
}

class MeasureViews : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settingsDir.isValid());
        // The path has to be changed before a QSettings object is made, as it doesn't move objects
        // that already exist. From here on the tests read and write in the temporary directory,
        // not in the person's own settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings("Quendle", "Quendle").clear();
        // Made after the settings are redirected and cleared, so the monitor can't pick up a
        // stored choice.
        monitor = demoMonitor();
    }

    // A view; the measurement views get the measurements of `monitor` (the demo one unless the
    // properties name another), with the groups in "featured" left out.
    std::unique_ptr<QQuickView> load(const QString& name, QVariantMap properties = {}, int width = 348) {
        static const QStringList plain = {"DetailsToggle", "AppIcon", "ShareBar", "AgentCard"};
        if (name == "SettingsPanel") {
            auto& login = loginSwitches.emplace_back(std::make_unique<LoginSwitch>());
            login->setDemo(monitor->isDemo());
            properties["login"] = QVariant::fromValue<QObject*>(login.get());
            properties["version"] = PopoverModel().versionLine();  // as the footer gives it
        } else if (name == "PopoverView") {
            if (!properties.contains("monitor")) properties["monitor"] = QVariant::fromValue<QObject*>(monitor.get());
        } else if (!plain.contains(name)) {
            auto* forMonitor = qobject_cast<Monitor*>(properties.take("monitor").value<QObject*>());
            auto& m = measurements.emplace_back(std::make_unique<MeasurementsModel>());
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
    std::vector<std::unique_ptr<MeasurementsModel>> measurements;
    std::vector<std::unique_ptr<LoginSwitch>> loginSwitches;
};

// Collects depth first, a parent before its children, and includes hidden items. A null root gives
// an empty list, so a view that failed to load doesn't crash the search.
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
    // An item is tried before its children and the first match is returned. The check for a Row
    // tells a MonoText from an ordinary Text item with the same text.
    if (!root) return nullptr;
    if (root->isVisible() && root->property("text").toString() == text && root->inherits("QQuickRow")) return root;
    for (auto* c : root->childItems())
        if (auto* f = monoByText(c, text)) return f;
    return nullptr;
}

}  // namespace

TEST_F(MeasureViews, EveryViewLoadsWithoutAWarning) {
    // Collects from before the first view is loaded, so warnings from creating the items are
    // included.
    ViewTest::Warnings warnings;
    for (const char* name : {"GaugeRow", "MemoryBar", "DetailsToggle", "Vitals", "TopUsers", "ExtrasSection",
                             "HistoryCard", "LiveExtras", "SettingsPanel", "AgentCard"}) {
        auto view = load(
            name, name == QString("SettingsPanel") ? QVariantMap{{"source", "Advice from the rules."}} : QVariantMap{});
        ASSERT_TRUE(view->rootObject()) << name;
        EXPECT_GT(view->rootObject()->height(), 0) << name;
        (void)ViewTest::grab(*view);
    }
    // Checked after the views have been grabbed, so warnings that come up only while a frame is
    // drawn count too.
    EXPECT_TRUE(qmlWarnings(warnings).isEmpty()) << qmlWarnings(warnings).join("\n").toStdString();
}

TEST_F(MeasureViews, GaugesShowTheDemoShares) {
    auto view = load("GaugeRow");
    auto* root = view->rootObject();
    for (const char* label : {"Memory", "CPU", "Disk"}) EXPECT_TRUE(ViewTest::byText(root, label)) << label;
    // Demo: 16 GiB with 15.7 used, busy 0.86, 38 of 494 GB free.
    EXPECT_TRUE(monoByText(root, "98%"));
    EXPECT_TRUE(monoByText(root, "86%"));
    // Disk shows the used share, (494 - 38) / 494 = 0.923. Memory is 15.7 / 16 = 0.981, hence the
    // 98% above.
    EXPECT_TRUE(monoByText(root, "92%"));
    // The caption rounds to whole gigabytes, so 15.7 of 16 reads as 16 of 16 while the ring says
    // 98%.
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
    // The fifth largest group, so it is part of "Everything else" and has no name of its own here.
    EXPECT_FALSE(hasText(texts, "Photos analysis"));
    auto* root = view->rootObject();
    auto* bar = ViewTest::byName(root, "memoryBar");
    auto* chrome = ViewTest::byName(root, "segment_/Applications/Google Chrome.app");
    ASSERT_TRUE(bar && chrome);
    // The segment is as wide as its share of the memory, less 2 points: 6757023744 of 17179869184
    // bytes is 0.393, so a bar of 300 would give about 118 - 2 = 116.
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
    ASSERT_EQ(flipped.count(), 1);
    EXPECT_EQ(flipped.at(0).at(0).toBool(), true);
    // The click only asks: the toggle shows what its parent then gives it.
    EXPECT_EQ(root->property("isOpen").toBool(), false);
    EXPECT_TRUE(ViewTest::byText(root, "Show measurements"));
    root->setProperty("isOpen", true);
    EXPECT_TRUE(ViewTest::waitFor([&] { return ViewTest::byText(root, "Hide measurements") != nullptr; }));
    EXPECT_TRUE(ViewTest::waitFor([&] { return chevron->rotation() == 180; }));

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

    // The two featured apps are taken out before the five rows are filled, so the list starts with
    // macOS and reaches down to Mail.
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
    // The charts and the text that stands in for them are both in the item tree, so what counts is
    // which one is shown, not which one exists.
    EXPECT_TRUE(ViewTest::shown(ViewTest::byName(root, "historyCharts")));
    EXPECT_FALSE(ViewTest::shown(ViewTest::byName(root, "historyFillsIn")));
    auto* memoryNow = ViewTest::byName(root, "memoryNow");
    ASSERT_TRUE(memoryNow);
    EXPECT_EQ(memoryNow->property("text").toString(), "Now 93%");
    EXPECT_EQ(ViewTest::byName(root, "memoryChart")->height(), 56);
    // Segment 1 is the last day and segment 0 the last hour.
    EXPECT_EQ(ViewTest::byName(root, "rangePicker")->property("selected").toInt(), 1);

    ViewTest::click(*view, ViewTest::byName(root, "range_1"));
    EXPECT_TRUE(ViewTest::waitFor([&] { return ViewTest::byText(root, "The last hour") != nullptr; }));
    // The setting holds hours, so the last hour is stored as 1, while the picker's index for the
    // same choice, checked below, is 0.
    EXPECT_EQ(QSettings("Quendle", "Quendle").value("historyRange").toInt(), 1);
    // A new view with a new model has to find the choice again, so it can't have been kept in the
    // first view alone.
    auto again = load("HistoryCard");
    EXPECT_TRUE(ViewTest::byText(again->rootObject(), "The last hour"));
    EXPECT_EQ(ViewTest::byName(again->rootObject(), "rangePicker")->property("selected").toInt(), 0);

    // A hand-written 6 reads as the last day with neither segment chosen.
    QSettings("Quendle", "Quendle").setValue("historyRange", 6);
    auto six = load("HistoryCard");
    EXPECT_TRUE(ViewTest::byText(six->rootObject(), "The last day"));
    // -1 is how the picker says that no segment is chosen; HistoryChart::segment() gives no value
    // for 6 hours.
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
    EXPECT_TRUE(ViewTest::byText(root, "Quendle " QUENDLE_PROJECT_VERSION));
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
    d.sample = [snapshot](Corvane::PID) { return snapshot(); };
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
    // Both functions refer to the test's own variables, so the test can change the status under
    // the switch and read back, in order, what was set.
    LoginSwitch::service() = {[&] { return enabled; }, [&](bool on) { sets.push_back(on); }};
    LoginSwitch s;
    s.setDemo(false);
    EXPECT_TRUE(s.on());  // the first value is the real status
    enabled = false;      // awaiting approval, say: not registered
    // appear() reads the status again, so the switch follows a change made elsewhere. That it goes
    // off here must not count as a person's flip.
    s.appear();
    EXPECT_FALSE(s.on());
    s.flip(true);
    s.flip(false);
    s.setDemo(true);
    s.appear();
    // The service still reports false, so under demo the switch shows on whatever the real status
    // is.
    EXPECT_TRUE(s.on());
    // The list holds just the two flips. Setting the demo state and appearing, each done twice,
    // added nothing to it.
    EXPECT_EQ(sets, (std::vector<bool>{true, false}));
    LoginSwitch::service() = saved;
}

TEST_F(MeasureViews, AgentButtonsCopyTheSnippetAndKeepTheirOwnTimers) {
    // Holds the work that would run after two seconds. The test calls the entries itself, so it
    // decides when each button's time is over and needs no real waiting.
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
    // The program's path is in quotes, so a path with spaces stays one argument when the line is
    // pasted in a shell.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "codex mcp add quendle -- \"" + exe + "\" mcp");
    EXPECT_EQ(codex->property("text").toString(), "Copied");
    ViewTest::click(*view, claude);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "claude mcp add quendle -- \"" + exe + "\" mcp");
    // Copying another snippet turns the first button back at once, without waiting for its two
    // seconds.
    EXPECT_EQ(codex->property("text").toString(), "Codex");
    EXPECT_EQ(claude->property("text").toString(), "Copied");
    // The first button's work is still waiting although its label has changed back, so it can fire
    // while the second button shows "Copied". The next lines try just that.
    ASSERT_EQ(resets.size(), 2u);
    resets.front()();  // Codex's two seconds are over: Claude Code stays "Copied"
    EXPECT_EQ(claude->property("text").toString(), "Copied");
    resets.back()();
    EXPECT_EQ(claude->property("text").toString(), "Claude Code");

    ViewTest::click(*view, json);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), Settings::setups(exe.toStdString())[2].text);
    // The replacement refers to this test's own list, so it must not stay in place after the test
    // returns.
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
        // The icon is decoded off the main thread: the tile until it is there.
        auto* image = ViewTest::byName(root, "appIconImage");
        ASSERT_TRUE(image);
        EXPECT_TRUE(ViewTest::waitFor([&] { return image->property("valid").toBool() == c.image; }, 2000));
        ViewTest::waitFor([] { return false; }, c.image ? 0 : 100);  // a decode that gives nothing is done
        EXPECT_EQ(ViewTest::shown(image), c.image) << c.path.toStdString();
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
    EXPECT_FALSE(IconDecoder::decode(withFile, "hicolor").isNull());
    EXPECT_TRUE(IconDecoder::decode(entry("none", ""), "hicolor").isNull());
    EXPECT_TRUE(IconDecoder::decode(entry("gone", dir.filePath("gone.png")), "hicolor").isNull());
    EXPECT_TRUE(IconDecoder::decode(entry("unthemed", "no-such-icon-in-any-theme-quendle"), "hicolor").isNull());
}

namespace {

// Whether `look` waited for a writer of the named pipe `fifo`: should it block in open(), a
// writer after ten seconds lets it go.
bool waitsForAWriter(const std::string& fifo, const std::function<void()>& look) {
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
    look();
    done = true;
    watchdog.join();
    return released;
}

}  // namespace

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
        bool none = false;
        EXPECT_FALSE(waitsForAWriter(fifo, [&] { none = IconDecoder::decode(path, "hicolor").isNull(); }))
            << "the lookup waited for a writer of the pipe: " << path.toStdString();
        EXPECT_TRUE(none) << path.toStdString();
    }
}

// An Icon= that is a theme name is found in the person's icon folder (hicolor, with no index of
// its own there, as icons are installed) and drawn; when the file there is a named pipe the icon
// is none, at once: nothing waits for a writer.
TEST(AppIconImage, AThemeIconIsFoundAndANamedPipeThereIsNeverOpened) {
    const QString apps = qEnvironmentVariable("XDG_DATA_HOME") + "/icons/hicolor/scalable/apps";
    ASSERT_TRUE(QDir().mkpath(apps));
    if (!QFileInfo::exists("/usr/share/icons/hicolor/index.theme"))
        GTEST_SKIP() << "no hicolor icon theme (hicolor-icon-theme) installed";
    QFile svg(apps + "/drawnapp.svg");
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    svg.write(
        "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
        "<rect width='16' height='16' fill='#0000ff'/></svg>");
    svg.close();
    const std::string fifo = (apps + "/busyapp.svg").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    QTemporaryDir dir;
    auto entry = [&](const QString& name) {
        const QString path = dir.filePath(name + ".desktop");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true\nIcon=" + name + "\n").toUtf8());
        return path;
    };

    const QImage drawn = IconDecoder::decode(entry("drawnapp"), "hicolor");
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2), QColor(0, 0, 255));

    bool none = false;
    EXPECT_FALSE(waitsForAWriter(fifo, [&] { none = IconDecoder::decode(entry("busyapp"), "hicolor").isNull(); }))
        << "the lookup waited for a writer of the pipe";
    EXPECT_TRUE(none);
}

TEST_F(MeasureViews, ShareBarFills) {
    // A share of 0 still shows 4 points, 0.5 gives half of the 200, and 2.0 stops at the full
    // width. The first entry names the pair type, so the others can be plain braces.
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
        // Read before any event is handled, so the figure must still be the old one: the count
        // starts from it and doesn't jump.
        EXPECT_EQ(shown(), Corvane::Format::percent(from)) << to;
        EXPECT_TRUE(ViewTest::waitFor([&] { return shown() == Corvane::Format::percent(to); })) << to;
        // The condition is never true, so this just lets events run for 450 ms. A counting step
        // that came after the right text had appeared would show up in the next check.
        ViewTest::waitFor([] { return false; }, 450);
        EXPECT_EQ(shown(), Corvane::Format::percent(to)) << to;
    }
    EXPECT_TRUE(qmlWarnings(warnings).isEmpty()) << qmlWarnings(warnings).join("\n").toStdString();
}

// ---- Refreshes: the views keep their delegates, and their springs run from one reading to the next

namespace {

// A machine whose every measurement is `current` (its sensors `sensors`), with no history file.
struct ScriptedMachine {
    Corvane::Snapshot current;
    Corvane::SensorReading sensors;
    std::unique_ptr<Monitor> monitor;

    explicit ScriptedMachine(Corvane::Snapshot first, Corvane::SensorReading reading = {})
        : current(std::move(first)), sensors(std::move(reading)) {
        // The worker reads these only while a refresh runs; the test changes them between refreshes.
        Monitor::Dependencies d = measuring([this] { return current; });
        d.readSensors = [this] { return sensors; };
        monitor = std::make_unique<Monitor>(std::move(d));
        EXPECT_TRUE(ViewTest::waitFor([&] { return monitor->diagnosis().has_value(); }));
    }
    QVariantMap asProperty() const { return {{"monitor", QVariant::fromValue<QObject*>(monitor.get())}}; }
    // MeasureRules again; the views show the new values when this returns.
    void refresh() {
        bool done = false;
        monitor->refresh([&] { done = true; });
        EXPECT_TRUE(ViewTest::waitFor([&] { return done; }));
    }
    Corvane::AppGroup& group(const std::string& name) {
        for (auto& g : current.groups)
            if (g.name == name) return g;
        ADD_FAILURE() << "no group " << name;
        return current.groups.front();
    }
};

// The gauge under `root` with this label.
QQuickItem* ringLabelled(QQuickItem* root, const QString& label) {
    if (!root) return nullptr;
    if (root->property("drawnArc").isValid() && root->property("label").toString() == label) return root;
    for (auto* c : root->childItems())
        if (auto* r = ringLabelled(c, label)) return r;
    return nullptr;
}

// The number of a shown percentage ("43%" -> 43).
double percentIn(const QString& text) {
    QString digits = text;
    digits.remove(QLatin1Char('%'));
    bool ok = false;
    const double n = digits.toDouble(&ok);
    return ok ? n : -1;
}

// Every item under `root` whose object name starts with `prefix`, by name.
QMap<QString, QPointer<QQuickItem>> itemsNamed(QQuickItem* root, const QString& prefix) {
    QMap<QString, QPointer<QQuickItem>> out;
    if (!root) return out;
    if (root->objectName().startsWith(prefix)) out.insert(root->objectName(), root);
    for (auto* c : root->childItems()) out.insert(itemsNamed(c, prefix));
    return out;
}

}  // namespace

TEST_F(MeasureViews, AfterARefreshTheRingsArcMovesOverItsSpringAndItsFigureCounts) {
    Corvane::Snapshot first = Demo::snapshot();
    first.cpu.busy = 0.2;
    ScriptedMachine machine(first);
    auto view = load("GaugeRow", machine.asProperty());
    QPointer<QQuickItem> cpu = ringLabelled(view->rootObject(), "CPU");
    ASSERT_TRUE(cpu);
    auto* arc = cpu->findChild<QObject*>("ringArc");
    auto* figure = ViewTest::byName(cpu, "ringPercent");
    ASSERT_TRUE(arc && figure);
    const auto drawn = [&] { return cpu->property("drawnArc").toDouble(); };
    const auto shown = [&] { return percentIn(figure->property("text").toString()); };
    EXPECT_DOUBLE_EQ(drawn(), 0.2);
    EXPECT_EQ(shown(), 20);
    ViewTest::SteppedClock clock;

    machine.current.cpu.busy = 0.8;
    machine.refresh();
    EXPECT_EQ(ringLabelled(view->rootObject(), "CPU"), cpu.data()) << "the CPU gauge was made anew";
    cpu = ringLabelled(view->rootObject(), "CPU");
    ASSERT_TRUE(cpu);
    arc = cpu->findChild<QObject*>("ringArc");
    figure = ViewTest::byName(cpu, "ringPercent");
    EXPECT_EQ(cpu->property("share").toDouble(), 0.8);
    // Through its spring the arc and the figure pass through the values between the two readings,
    // the arc ever further on.
    double before = drawn();
    for (int ms : {100, 100, 100}) {
        clock.step(ms);
        const double now = drawn();
        EXPECT_GT(now, before + 0.01);
        EXPECT_LT(now, 0.79);
        EXPECT_GT(shown(), 20);
        EXPECT_LT(shown(), 80);
        before = now;
    }
    // The drawn arc is the animated one.
    auto* path = arc->findChild<QObject*>();
    ASSERT_TRUE(path);
    const auto sweeps = path->findChildren<QObject*>();
    ASSERT_FALSE(sweeps.isEmpty());
    EXPECT_NEAR(sweeps.front()->property("sweepAngle").toDouble(), 360 * drawn(), 1e-6);
    clock.step(400);
    EXPECT_DOUBLE_EQ(drawn(), 0.8);
    EXPECT_EQ(shown(), 80);
}

TEST_F(MeasureViews, AfterARefreshTheMemoryBarsSlicesMoveToTheirNewWidths) {
    ScriptedMachine machine(Demo::snapshot());
    auto view = load("MemoryBar", machine.asProperty());
    auto* root = view->rootObject();
    const std::string chromeKey = "/Applications/Google Chrome.app";
    QPointer<QQuickItem> chrome = ViewTest::byName(root, QString::fromStdString("segment_" + chromeKey));
    QPointer<QQuickItem> rest = ViewTest::byName(root, "segment_other");
    auto* bar = ViewTest::byName(root, "memoryBar");
    ASSERT_TRUE(chrome && rest && bar);
    const double total = double(machine.current.memory.total);
    const auto width = [&](double bytes) { return std::max(bytes * bar->width() / total - 2, 2.0); };
    const double chromeFrom = chrome->width(), restFrom = rest->width();
    EXPECT_NEAR(chromeFrom, width(double(machine.group("Google Chrome").memory)), 1e-6);
    ViewTest::SteppedClock clock;

    // Chrome gives back 3 GB; everything else takes them.
    machine.group("Google Chrome").memory -= 3'000'000'000;
    machine.refresh();
    EXPECT_EQ(ViewTest::byName(root, QString::fromStdString("segment_" + chromeKey)), chrome.data());
    chrome = ViewTest::byName(root, QString::fromStdString("segment_" + chromeKey));
    rest = ViewTest::byName(root, "segment_other");
    ASSERT_TRUE(chrome && rest);
    const double chromeTo = width(double(machine.group("Google Chrome").memory));
    const double restTo = restFrom + 3'000'000'000.0 * bar->width() / total;
    double chromeBefore = chromeFrom, restBefore = restFrom;
    for (int ms : {100, 100, 100}) {
        clock.step(ms);
        EXPECT_LT(chrome->width(), chromeBefore - 0.5) << "at " << clock.now << " ms";
        EXPECT_GT(chrome->width(), chromeTo + 0.5) << "at " << clock.now << " ms";
        EXPECT_GT(rest->width(), restBefore + 0.5) << "at " << clock.now << " ms";
        EXPECT_LT(rest->width(), restTo - 0.5) << "at " << clock.now << " ms";
        chromeBefore = chrome->width();
        restBefore = rest->width();
    }
    clock.step(300);
    EXPECT_NEAR(chrome->width(), chromeTo, 1e-6);
    EXPECT_NEAR(rest->width(), restTo, 1e-6);
}

TEST_F(MeasureViews, ASliceComesAndGoesWithItsGroupAndTheOthersStay) {
    ScriptedMachine machine(Demo::snapshot());
    auto view = load("MemoryBar", machine.asProperty());
    auto* root = view->rootObject();
    const auto segments = itemsNamed(root, "segment_");
    const auto rows = itemsNamed(root, "sliceRow_");
    const QString slack = "segment_/Applications/Slack.app", photos = "segment_sys:photos";
    ASSERT_EQ(segments.size(), 5);
    EXPECT_EQ(rows.size(), 5);
    ASSERT_TRUE(segments.contains(slack));
    ASSERT_FALSE(segments.contains(photos));

    // Slack quits: Photos analysis is now among the four largest.
    auto& groups = machine.current.groups;
    groups.erase(std::find_if(groups.begin(), groups.end(), [](const auto& g) { return g.name == "Slack"; }));
    machine.refresh();
    ViewTest::waitFor([] { return false; }, 50);  // what goes is deleted on the event loop
    const auto after = itemsNamed(root, "segment_");
    EXPECT_EQ(after.size(), 5);
    EXPECT_FALSE(after.contains(slack));
    EXPECT_TRUE(segments[slack].isNull()) << "Slack's segment outlived its group";
    ASSERT_TRUE(after.contains(photos));
    for (const auto& [name, item] : segments.asKeyValueRange()) {
        if (name != slack) {
            EXPECT_EQ(after.value(name), item) << name.toStdString() << " was made anew";
        }
    }
    const auto rowsAfter = itemsNamed(root, "sliceRow_");
    for (const auto& [name, item] : rows.asKeyValueRange()) {
        if (!name.endsWith("Slack.app")) {
            EXPECT_EQ(rowsAfter.value(name), item) << name.toStdString() << " was made anew";
        }
    }
    // In the slices' order, bar and legend alike, with the newcomer's shade by its place.
    const QStringList order = {"/Applications/Google Chrome.app", "macos", "/Applications/zoom.us.app", "sys:photos",
                               "other"};
    for (int i = 1; i < order.size(); ++i) {
        auto* a = after.value("segment_" + order[i - 1]).data();
        auto* b = after.value("segment_" + order[i]).data();
        ASSERT_TRUE(a && b) << order[i].toStdString();
        EXPECT_LT(a->x(), b->x()) << order[i].toStdString();
        auto* above = rowsAfter.value("sliceRow_" + order[i - 1]).data();
        auto* below = rowsAfter.value("sliceRow_" + order[i]).data();
        EXPECT_TRUE(above && below && above->y() < below->y()) << order[i].toStdString();
    }
    EXPECT_NEAR(after.value(photos)->property("color").value<QColor>().alphaF(), 0.32, 0.01);
    EXPECT_TRUE(ViewTest::byText(root, "Photos analysis"));
    EXPECT_FALSE(ViewTest::byText(root, "Slack"));

    // zoom.us grows past macOS: the two change places and keep their delegates.
    std::swap(groups[1], groups[2]);
    groups[1].memory = groups[2].memory + 100'000'000;
    machine.refresh();
    ViewTest::waitFor([] { return false; }, 50);  // the bar and the legend lay out again
    const auto swapped = itemsNamed(root, "segment_");
    EXPECT_EQ(swapped, after);
    auto* zoom = swapped.value("segment_/Applications/zoom.us.app").data();
    auto* macos = swapped.value("segment_macos").data();
    ASSERT_TRUE(zoom && macos);
    EXPECT_LT(zoom->x(), macos->x());
    EXPECT_LT(itemsNamed(root, "sliceRow_/Applications/zoom.us.app").first()->y(),
              itemsNamed(root, "sliceRow_macos").first()->y());
}

// Every measurement list changes its delegates' values in place, so what they show animates.
TEST_F(MeasureViews, EveryListKeepsItsDelegatesAcrossARefresh) {
    Corvane::SensorReading reading;
    reading.cpu = 70;
    reading.gpu = 60;
    reading.fans = {{3000, 1200, 6000}, {3100, 1200, 6000}};
    ScriptedMachine machine(Demo::snapshot(), reading);
    const struct {
        const char* view;
        const char* prefix;
        int count;
    } lists[] = {
        {"Vitals", "tile_", 8},    {"TopUsers", "topUser_", 5},  {"LiveExtras", "tile_", 4},
        {"LiveExtras", "fan_", 2}, {"MemoryBar", "segment_", 5}, {"MemoryBar", "sliceRow_", 5},
    };
    std::vector<std::unique_ptr<QQuickView>> views;
    std::vector<QMap<QString, QPointer<QQuickItem>>> before;
    for (const auto& l : lists) {
        views.push_back(load(l.view, machine.asProperty()));
        before.push_back(itemsNamed(views.back()->rootObject(), l.prefix));
        EXPECT_EQ(before.back().size(), l.count) << l.view << " " << l.prefix;
    }
    // Every figure moves a little.
    machine.current.swap.used += 500'000'000;
    machine.current.cpu.busy = 0.4;
    for (auto& g : machine.current.groups) g.memory -= g.memory / 10;
    machine.sensors.cpu = 80;
    for (auto& f : machine.sensors.fans) f.rpm += 1000;
    QPointer<QQuickItem> swap = before[0].value("tile_swap");
    ASSERT_TRUE(swap);
    const QString swapBefore = swap->property("value").toString();
    machine.refresh();
    ViewTest::waitFor([] { return false; }, 50);
    for (std::size_t i = 0; i < std::size(lists); ++i) {
        const auto after = itemsNamed(views[i]->rootObject(), lists[i].prefix);
        EXPECT_EQ(after, before[i]) << lists[i].view << " " << lists[i].prefix << " made its delegates anew";
    }
    ASSERT_TRUE(swap);
    EXPECT_NE(swap->property("value").toString(), swapBefore);
}

TEST(KeyedRowsModel, ChangesRowsInPlaceAndAnnouncesOnlyWhatChanged) {
    RingList rows;
    const auto row = [](const char* label, double share) { return MeasureRules::Ring{label, share, "", false}; };
    rows.setRows({row("a", 0.1), row("b", 0.2), row("c", 0.3)});
    ASSERT_EQ(rows.count(), 3);
    const QHash<int, QByteArray> names = rows.roleNames();
    const int label = names.key("label"), share = names.key("share");
    EXPECT_EQ(rows.data(rows.index(1), share).toDouble(), 0.2);
    EXPECT_EQ(rows.data(rows.index(2), names.key("key")).toString(), "c");

    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&rows, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    // The same rows again: nothing.
    rows.setRows({row("a", 0.1), row("b", 0.2), row("c", 0.3)});
    EXPECT_EQ(inserted.count() + removed.count() + moved.count() + changed.count(), 0);
    // b goes, d comes, c moves ahead of a and changes its share: each once, only the share role.
    rows.setRows({row("c", 0.5), row("a", 0.1), row("d", 0.4)});
    EXPECT_EQ(rows.keys(), QStringList({"c", "a", "d"}));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(moved.count(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>{share});
    EXPECT_EQ(rows.data(rows.index(0), share).toDouble(), 0.5);
    EXPECT_EQ(rows.data(rows.index(2), label).toString(), "d");
    // Emptied and filled again, row by row.
    rows.setRows({});
    rows.setRows({row("e", 1)});
    EXPECT_EQ(rows.count(), 1);
    EXPECT_EQ(reset.count(), 0);
}

namespace {

// Every change a list model announces: rows inserted, removed and moved, and the roles that changed.
struct ListSpy {
    explicit ListSpy(QAbstractItemModel* list)
        : inserted(list, &QAbstractItemModel::rowsInserted),
          removed(list, &QAbstractItemModel::rowsRemoved),
          moved(list, &QAbstractItemModel::rowsMoved),
          changed(list, &QAbstractItemModel::dataChanged) {}
    int count() const { return int(inserted.count() + removed.count() + moved.count() + changed.count()); }
    QSignalSpy inserted, removed, moved, changed;
};

}  // namespace

// Each measurement list (and the agents card's) keeps the item model's contract (indexes, parents, roles, and rows counted
// as announced) while its rows come, go, move and change, and while its monitor goes.
TEST_F(MeasureViews, EveryListKeepsTheItemModelContract) {
    ViewTest::Warnings warnings;
    Corvane::SensorReading reading;
    reading.cpu = 70;
    reading.fans = {{3000, 1200, 6000}};
    ScriptedMachine machine(Demo::snapshot(), reading);
    MeasurementsModel scripted, demo;
    scripted.setMonitor(machine.monitor.get());
    demo.setMonitor(monitor.get());  // with a history, for the chart's marks
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    for (const MeasurementsModel* m : {&scripted, &demo})
        for (QAbstractItemModel* list : std::initializer_list<QAbstractItemModel*>{
                 m->rings(), m->slices(), m->tiles(), m->topUsers(), m->historyTicks(), m->networkTiles(),
                 m->temperatureTiles(), m->fans()})
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                list, QAbstractItemModelTester::FailureReportingMode::Warning));
    // The agents card's set-ups, made once.
    AgentCardModel agents;
    testers.push_back(std::make_unique<QAbstractItemModelTester>(
        agents.setups(), QAbstractItemModelTester::FailureReportingMode::Warning));
    EXPECT_EQ(agents.setups()->count(), 3);
    ASSERT_GT(demo.historyTicks()->count(), 0);
    ASSERT_EQ(scripted.fans()->count(), 1);

    // Groups change places and one leaves, a fan and a temperature come.
    auto& groups = machine.current.groups;
    std::swap(groups[0], groups[2]);
    groups.pop_back();
    for (auto& g : groups) g.memory += g.memory / 5;
    machine.sensors.gpu = 55;
    machine.sensors.fans.push_back({2500, 1200, 6000});
    machine.refresh();
    EXPECT_EQ(scripted.fans()->count(), 2);
    scripted.setFeatured({QString::fromStdString(groups[1].key)});
    demo.chooseRange(1);
    demo.chooseRange(24);
    // Everything goes: the groups, the sensors, then the monitors.
    groups.clear();
    machine.sensors = {};
    machine.refresh();
    EXPECT_EQ(scripted.fans()->count(), 0);
    scripted.setMonitor(nullptr);
    demo.setMonitor(nullptr);
    EXPECT_EQ(scripted.rings()->count() + demo.historyTicks()->count(), 0);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join("\n").toStdString();
}

// A new verdict on an unchanged measurement changes the gauges that follow the health, and announces
// nothing about the measurement: no change of the memory bar's texts, its slices or the other apps.
TEST_F(MeasureViews, ANewVerdictOnTheSameMeasurementChangesOnlyWhatFollowsIt) {
    Corvane::Snapshot busy = Demo::snapshot();
    busy.cpu.busy = 0.95;  // alerting only while the machine is struggling
    std::atomic<bool> struggling = false;
    Monitor::Dependencies d = measuring([busy] { return busy; });
    d.cached = [&struggling](const Corvane::Snapshot& s) {
        auto verdict = Corvane::Rules::diagnose(s);
        verdict.health = struggling ? Corvane::Health::struggling : Corvane::Health::calm;
        return std::optional(verdict);
    };
    Monitor machine(std::move(d));
    ASSERT_TRUE(ViewTest::waitFor([&] { return machine.diagnosis().has_value(); }));
    MeasurementsModel model;
    model.setMonitor(&machine);
    const auto cpuAlert = [&] {
        for (int i = 0; i < model.rings()->count(); ++i)
            if (model.rings()->keys().at(i) == "CPU")
                return model.rings()->data(model.rings()->index(i), int(RingList::Role::alert)).toBool();
        return false;
    };
    ASSERT_FALSE(cpuAlert());

    QSignalSpy measured(&machine, &Monitor::snapshotChanged);
    QSignalSpy judged(&machine, &Monitor::diagnosisChanged);
    QSignalSpy snapshotNotified(&model, &MeasurementsModel::snapshotChanged);
    ListSpy rings(model.rings()), slices(model.slices()), topUsers(model.topUsers());
    struggling = true;
    bool done = false;
    machine.refresh([&] { done = true; });
    ASSERT_TRUE(ViewTest::waitFor([&] { return done; }));
    ASSERT_EQ(measured.count(), 0);
    ASSERT_EQ(judged.count(), 1);

    EXPECT_TRUE(cpuAlert());
    ASSERT_GE(rings.changed.count(), 1);
    for (const auto& change : rings.changed)
        EXPECT_EQ(change[2].value<QList<int>>(), QList<int>{int(RingList::Role::alert)});
    EXPECT_EQ(snapshotNotified.count(), 0);
    EXPECT_EQ(slices.count() + topUsers.count(), 0);
}

// ---- Renders

namespace {

// An item's place in a picture of twice the point size, in pixels.
QRect pixelsOf(const QQuickItem* item) {
    // Gives whole pixels that enclose the item: from 5.2 to 15.5 points becomes 10.4 to 31 and
    // then pixels 10 to 30. It holds only for pictures grabbed at a device pixel ratio of 2.
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return QRectF(r.topLeft() * 2, r.size() * 2).toAlignedRect();
}

// The area is cut to the picture first, so pixelColor() isn't asked for a place outside it. An
// area wholly outside gives 0.
int countIn(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
    int n = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) n += test(image.pixelColor(x, y));
    return n;
}
bool lit(QColor c) { return c.lightness() > 120; }
bool white(QColor c) { return c.red() > 215 && c.green() > 215 && c.blue() > 215; }
// Red has to be high and the other two low, so white, which is high in all three, doesn't count as
// the alert colour.
bool alertRed(QColor c) { return c.red() > 220 && c.green() < 110 && c.blue() < 100; }

}  // namespace

// A sampler whose groups add up to more than the memory in use (8,000 forked children counted in
// full, 22 GB of 24 GB where 9.8 GB are used): each segment keeps its width, max(bytes x width /
// total - 2, 2), whatever their sum; the bar cuts off what runs past its end and stays inside its
// card. Written to PNG when QUENDLE_RENDER_DIR is set.
TEST_F(MeasureViews, RenderOfGroupsPastTheTotalKeepsTheWidthsAndEndsInsideTheCard) {
    constexpr Corvane::Bytes GiB = 1ull << 30;
    Monitor::Dependencies d = measuring([] {
        Corvane::Snapshot s = Demo::snapshot();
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
    const auto segments = itemsNamed(root, "segment_");
    EXPECT_EQ(segments.size(), 4);
    for (const auto& g : overfull.snapshot()->groups) {
        auto* segment = segments.value(QString::fromStdString("segment_" + g.key)).data();
        ASSERT_TRUE(segment) << g.key;
        EXPECT_NEAR(segment->width(), std::max(double(g.memory) * bar->width() / double(24 * GiB) - 2, 2.0), 1e-6)
            << g.key;
    }
    EXPECT_TRUE(bar->clip());
    const QPointF barEnd = bar->mapToItem(root, QPointF(bar->width(), 0));
    EXPECT_LE(barEnd.x(), root->width() - 8) << "the bar ends inside its card";

    const QImage image = ViewTest::grab(*view).convertToFormat(QImage::Format_ARGB32);
    const QByteArray dir = qgetenv("QUENDLE_RENDER_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(QString::fromUtf8(dir));
        EXPECT_TRUE(image.save(QString::fromUtf8(dir) + "/MemoryBarPastTheTotal.png"));
    }
    // The segments fill the bar to its end, and nothing of them shows to the right of the bar, up
    // to the picture's edge.
    const double scale = image.width() / root->width();
    const QPointF top = bar->mapToItem(root, QPointF(0, 0));
    const int y = qRound((top.y() + bar->height() / 2) * scale);
    const QRect lastPoint(qRound(barEnd.x() * scale) - 3, y, 1, 1);
    EXPECT_EQ(countIn(image, lastPoint, lit), 1) << "no segment reaches the bar's end";
    const QRect beyond(qRound((barEnd.x() + 1) * scale), qRound(top.y() * scale),
                       image.width() - qRound((barEnd.x() + 1) * scale), qRound(bar->height() * scale));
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
        // The count of pixels within this item that pass `colour` must come to `atLeast`. An item
        // that is there but not painted fails on that.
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
        // Compared as a QString, because == on two C strings would compare their addresses.
        if (v.name == QString("SettingsPanel"))
            properties["source"] = "Advice from Quendle's own rules, worked out on this Mac.";
        if (v.name == QString("DetailsToggle")) properties["isOpen"] = true;
        auto view = load(v.name, properties);
        // Lets events run for 100 ms before the picture is taken, so that work still due after
        // loading can finish.
        ViewTest::waitFor([] { return false; }, 100);
        const QImage image = ViewTest::grab(*view).convertToFormat(QImage::Format_ARGB32);
        EXPECT_TRUE(image.save(QString::fromUtf8(dir) + "/" + v.name + ".png")) << v.name;
        auto* root = view->rootObject();
        // A view 348 wide must give 696 pixels. At another device pixel ratio this fails, and the
        // places from pixelsOf() would be wrong as well.
        EXPECT_EQ(image.size(), QSize(qRound(root->width() * 2), qRound(root->height() * 2))) << v.name;
        for (const auto& t : v.texts) {
            auto* text = ViewTest::byText(root, t);
            ASSERT_TRUE(text) << v.name << ": " << t.toStdString();
            EXPECT_TRUE(image.rect().contains(pixelsOf(text)))
                << v.name << ": " << t.toStdString() << " outside the picture";
            // Finding the item proves only that it exists; 15 light pixels within its place show
            // that letters were really painted.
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
        // The block ends this view before the range is set back to 24, so the change doesn't reach
        // it.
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
    // The details are opened through the popover's model, which holds the state for the whole
    // popover.
    popover->setProperty("showDetails", true);
    ViewTest::waitFor([] { return false; }, 600);  // the springs settle
    const QImage image = ViewTest::grab(*view).convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(image.save(QString::fromUtf8(dir) + "/PopoverDetails.png"));
    auto* root = view->rootObject();
    auto* scroll = ViewTest::byName(root, "scroll");
    // As tall as its content, so nothing is scrolled out of the picture and the texts below can be
    // looked for in it.
    EXPECT_DOUBLE_EQ(scroll->height(), scroll->property("contentHeight").toDouble());  // no scrolling
    EXPECT_EQ(image.height(), qRound(root->height() * 2));
    for (const char* t :
         {"What to do", "Where your memory is", "Measured", "Also using memory", "The last day", "Right fan"}) {
        auto* text = ViewTest::byText(root, t);
        ASSERT_TRUE(text) << t;
        EXPECT_GE(countIn(image, pixelsOf(text), lit), 15) << t;
    }
    // The last fan card has to end above the footer: equal heights alone wouldn't show that the
    // two don't overlap.
    EXPECT_LT(pixelsOf(ViewTest::byText(root, "Right fan")).bottom(), pixelsOf(ViewTest::byName(root, "footer")).top());
}

TEST_F(MeasureViews, MemoryBarIsOneAccessibleElementWithItsChildrensLabels) {
    // No screen reader asks for accessibility during a test, so it is switched on by hand, before
    // the view is made.
    QAccessible::setActive(true);
    auto view = load("MemoryBar");
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(view->rootObject());
    ASSERT_TRUE(bar);
    // The bar reads as one piece of text. Its used amounts add up: 6.3 + 2.4 + 1.9 + 1.2 + 3.9 =
    // 15.7 GB, the demo's used memory.
    EXPECT_EQ(bar->role(), QAccessible::StaticText);
    // The demo: the four largest groups, the rest, and the free memory.
    EXPECT_EQ(bar->text(QAccessible::Name).toStdString(),
              "Where your memory is, Google Chrome, 6.3 GB, macOS, 2.4 GB, Slack, 1.9 GB, zoom.us, 1.2 GB, "
              "Everything else, 3.9 GB, Free, 310 MB");
    // Nothing inside it is an element of its own.
    QStringList children;
    // Direct children are enough, since something deeper would need one of them above it. Their
    // roles and names are collected so that a failure tells which item was exposed.
    for (int i = 0; i < bar->childCount(); ++i)
        children << QString("%1 \"%2\"").arg(bar->child(i)->role()).arg(bar->child(i)->text(QAccessible::Name));
    EXPECT_TRUE(children.isEmpty()) << children.join(", ").toStdString();
}
