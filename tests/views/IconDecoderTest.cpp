// Icons decoded off the main thread: files beyond the bound of size are never parsed, a decode
// that runs long gives no icon and is not run again, and the asker never waits.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <random>
#include <string>

#include "Quendle/views/IconDecoder.h"
#include "Support.h"

using Quendle::IconDecoder;

namespace {

// A valid SVG icon of `paths` small filled triangles, as a drawing program might export one.
QByteArray manyPaths(int paths) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> at(0, 64);
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64' viewBox='0 0 64 64'>\n";
    for (int i = 0; i < paths; ++i) {
        svg += QStringLiteral("<path d='M%1 %2L%3 %4L%5 %6Z' fill='#%7'/>\n")
                   .arg(at(random), 0, 'f', 1)
                   .arg(at(random), 0, 'f', 1)
                   .arg(at(random), 0, 'f', 1)
                   .arg(at(random), 0, 'f', 1)
                   .arg(at(random), 0, 'f', 1)
                   .arg(at(random), 0, 'f', 1)
                   .arg(unsigned(random() % 0xFFFFFF), 6, 16, QLatin1Char('0'))
                   .toLatin1();
    }
    return svg + "</svg>\n";
}

// A plain red square, padded with a comment to `bytes` bytes.
QByteArray square(qsizetype bytes = 0) {
    QByteArray svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
        "<rect width='16' height='16' fill='#ff0000'/></svg>\n";
    if (bytes > svg.size()) svg += "<!--" + QByteArray(bytes - svg.size() - 8, 'x') + "-->\n";
    return svg;
}

QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return f.fileName();
}

// One answer of a decoder, waited for on the event loop.
struct Answer {
    bool given = false;
    QImage image;
};
std::shared_ptr<Answer> ask(IconDecoder& decoder, const QString& path, QObject* context) {
    auto answer = std::make_shared<Answer>();
    decoder.request(path, context, [answer](const QImage& image) {
        answer->given = true;
        answer->image = image;
    });
    return answer;
}

}  // namespace

TEST(IconDecoder, AnSvgBeyondTheBoundOfSizeIsNeverParsed) {
    QTemporaryDir dir;
    const IconDecoder::Bounds bounds;
    ASSERT_EQ(square(bounds.vectorBytes).size(), bounds.vectorBytes);
    const QByteArray heavy = manyPaths(110'000);  // 6.3 MB: 40 s and 540 MB to draw
    ASSERT_GT(heavy.size(), 6'000'000);
    const struct {
        const char* name;
        QByteArray bytes;
        bool image;
    } cases[] = {
        {"heavy.svg", heavy, false},
        {"atTheBound.svg", square(bounds.vectorBytes), true},
        {"pastTheBound.svg", square(bounds.vectorBytes + 1), false},
    };
    IconDecoder decoder;
    QObject context;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(dir, c.name, c.bytes);
        EXPECT_EQ(IconDecoder::decode(path, "hicolor").isNull(), !c.image);
        const int before = decoder.decodesStarted();
        auto answer = ask(decoder, path, &context);
        ASSERT_TRUE(ViewTest::waitFor([&] { return answer->given; }));
        EXPECT_EQ(answer->image.isNull(), !c.image);
        EXPECT_EQ(decoder.decodesStarted() - before, c.image ? 1 : 0) << "parsed";
        if (c.image) {
            EXPECT_EQ(answer->image.pixelColor(128, 128), QColor(255, 0, 0));
        }
    }
}

TEST(IconDecoder, ADecodeThatRunsLongGivesNoIconAndIsNotRunAgain) {
    QTemporaryDir dir;
    const QString path = write(dir, "busy.svg", manyPaths(2'000));  // tens of milliseconds to draw
    IconDecoder::Bounds quick;
    quick.milliseconds = 1;
    IconDecoder decoder(quick);
    QObject context;

    // The asker goes on at once; the answer comes on the event loop.
    auto first = ask(decoder, path, &context);
    EXPECT_FALSE(first->given);
    ASSERT_TRUE(ViewTest::waitFor([&] { return first->given; }));
    EXPECT_TRUE(first->image.isNull());
    EXPECT_EQ(decoder.decodesStarted(), 1);

    // The same file again: no icon, without a second decode.
    auto second = ask(decoder, path, &context);
    ASSERT_TRUE(ViewTest::waitFor([&] { return second->given; }));
    EXPECT_TRUE(second->image.isNull());
    EXPECT_EQ(decoder.decodesStarted(), 1);

    // Another file at that place is decoded; so is the first one by a decoder given the time.
    write(dir, "busy.svg", square());
    auto changed = ask(decoder, path, &context);
    ASSERT_TRUE(ViewTest::waitFor([&] { return changed->given; }));
    EXPECT_FALSE(changed->image.isNull());
    EXPECT_EQ(decoder.decodesStarted(), 2);
    write(dir, "busy.svg", manyPaths(2'000));
    IconDecoder patient;
    auto drawn = ask(patient, path, &context);
    ASSERT_TRUE(ViewTest::waitFor([&] { return drawn->given; }, 10'000));
    EXPECT_FALSE(drawn->image.isNull());
}

TEST(IconDecoder, AsksForOnePathShareADecodeAndAGoneAskerIsNotAnswered) {
    QTemporaryDir dir;
    const QString path = write(dir, "icon.svg", manyPaths(500));
    IconDecoder decoder;
    QObject stays;
    auto gone = std::make_unique<QObject>();
    auto first = ask(decoder, path, &stays);
    auto second = ask(decoder, path, &stays);
    auto third = ask(decoder, path, gone.get());
    gone.reset();
    ASSERT_TRUE(ViewTest::waitFor([&] { return first->given && second->given; }));
    EXPECT_FALSE(first->image.isNull());
    EXPECT_EQ(first->image, second->image);
    ViewTest::waitFor([] { return false; }, 50);
    EXPECT_FALSE(third->given);
    EXPECT_EQ(decoder.decodesStarted(), 1);
}

// In a view: the symbol tile while the icon is decoded, and the icon once it is there; a heavy
// icon leaves the tile.
TEST(IconDecoder, TheViewShowsItsTileUntilTheIconIsDecoded) {
    QTemporaryDir dir;
    for (const auto& [bytes, image] : {std::pair{manyPaths(3'000), true}, {manyPaths(110'000), false}}) {
        const QString path = write(dir, "icon.svg", bytes);
        auto view = ViewTest::show("AppIcon", {{"path", path}, {"symbol", "app"}, {"size", 28}}, 28);
        auto* root = view->rootObject();
        ASSERT_TRUE(root);
        auto* icon = ViewTest::byName(root, "appIconImage");
        auto* tile = ViewTest::byName(root, "appIconTile");
        ASSERT_TRUE(icon && tile);
        EXPECT_TRUE(ViewTest::shown(tile));
        EXPECT_FALSE(ViewTest::shown(icon));
        EXPECT_EQ(ViewTest::waitFor([&] { return ViewTest::shown(icon); }, image ? 10'000 : 500), image);
        EXPECT_EQ(ViewTest::shown(tile), !image);
    }
}

// An app that quits while an icon is decoded ends cleanly: the decode draws with what the
// application tears down, so the quit waits for it. The quitting app is a child process, this
// test binary running the disabled test below.
TEST(IconDecoder, AnAppThatQuitsDuringADecodeEndsCleanly) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=IconDecoderQuit.DISABLED_QuitsWhileDecoding"});
    ASSERT_TRUE(child.waitForFinished(60'000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "the app crashed as it ended";
    EXPECT_EQ(child.exitCode(), 0);
}

TEST(IconDecoderQuit, DISABLED_QuitsWhileDecoding) {
    QTemporaryDir dir;
    const QString path = write(dir, "icon.svg", manyPaths(8'000));  // within the bound of size, slow to draw
    static QObject context;
    auto answer = ask(IconDecoder::shared(), path, &context);
    for (int i = 0; i < 4; ++i)
        ask(IconDecoder::shared(), write(dir, QString("other%1.svg").arg(i), manyPaths(8'000)), &context);
    QTimer::singleShot(50, qApp, &QCoreApplication::quit);
    qApp->exec();
    EXPECT_FALSE(answer->given);  // quit before the answer came
}
