// The popover loaded with a monitor in the demo state: what it shows, its sizes, the fix flow through
// the cards, the clipboard texts and the fonts.
#include <QClipboard>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QRawFont>
#include <QTest>

#include <gtest/gtest.h>

#include "Corvane/AIPrompt.h"
#include "DemoPopover.h"
#include "Quendle/views/Popover.h"
#include "Quendle/views/PopoverModel.h"
#include "Support.h"

using ViewTest::byName;
using ViewTest::byText;
using ViewTest::shown;

namespace {

std::unique_ptr<QQuickView> popover(Quendle::Monitor* monitor, double maxHeight = 680) {
    return ViewTest::show("qrc:/views/qml/PopoverView.qml",
                          {{"monitor", QVariant::fromValue<QObject*>(monitor)}, {"maxHeight", maxHeight}});
}

// Runs the confirmation timers by hand.
struct ManualTimers {
    std::vector<std::function<void()>> pending;
    ManualTimers() {
        Quendle::PopoverModel::setScheduler([this](int, QObject*, std::function<void()> action) {
            pending.push_back(std::move(action));
        });
    }
    ~ManualTimers() {
        Quendle::PopoverModel::setScheduler([](int ms, QObject* context, std::function<void()> action) {
            QTimer::singleShot(ms, context, std::move(action));
        });
    }
    void fire(size_t i) { pending.at(i)(); }
};

QStringList sectionNames(QQuickItem* root) {
    QStringList out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName().startsWith("section:") && item->isVisible()) out << item->objectName().mid(8);
        for (auto* c : item->childItems()) walk(c);
    };
    walk(root);
    return out;
}

}  // namespace

TEST(PopoverView, FirstLookThenTheDemoVerdict) {
    ViewTest::Warnings warnings;
    ViewTest::DemoMonitor demo(false);
    auto view = popover(demo.monitor.get());
    ASSERT_TRUE(view->rootObject()) << view->errors().value(0).toString().toStdString();
    auto* root = view->rootObject();

    EXPECT_TRUE(byText(root, "Checking your Mac"));
    EXPECT_TRUE(byText(root, "Taking a first look. This takes a second."));
    EXPECT_EQ(byName(root, "statusLine")->property("text").toString().toStdString(), "Measuring");
    EXPECT_EQ(root->width(), 380);
    const double before = root->height();

    ASSERT_TRUE(demo.refresh());
    ViewTest::waitFor([] { return false; }, 300);  // the headline's fade

    EXPECT_FALSE(byText(root, "Taking a first look. This takes a second."));
    EXPECT_TRUE(byText(root, QString::fromStdString(Quendle::Popover::headline(demo.monitor->diagnosis()))));
    EXPECT_TRUE(byText(root, "What to do"));
    EXPECT_GT(root->height(), before);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join("\n").toStdString();
}
