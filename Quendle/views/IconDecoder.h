#pragma once
// Application icons decoded off the main thread, within bounds of time and memory.
//
// An icon file is anyone's making: a valid SVG of a hundred thousand paths takes tens of seconds
// and hundreds of megabytes to draw, and a decoder cannot be stopped halfway. So the main thread
// never waits for one: it asks, goes on, and takes the image when it comes. An SVG file larger
// than IconBounds::vectorBytes is never parsed; a decode that takes longer than
// IconBounds::milliseconds has its late image dropped, and the same file is not decoded again
// while the process runs; no more than IconBounds::workers decodes run at once. Each of these
// gives no icon: the view keeps the symbol it shows meanwhile.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace Quendle {

// What an icon's decode may take.
struct IconBounds {
    // An SVG's parse takes memory and time in proportion to its size (some 70 bytes of memory
    // for each of its bytes): far beyond any application icon, and a bound on the memory.
    qsizetype vectorBytes = 512 * 1024;
    // A file larger than this is not read.
    qsizetype fileBytes = 8 << 20;
    // A decode that takes longer gives no icon.
    int milliseconds = 2000;
    // Decodes that run at once.
    int workers = 2;
};

class IconDecoder : public QObject {
    Q_OBJECT
public:
    using Bounds = IconBounds;

    explicit IconDecoder(Bounds bounds = {}, QObject* parent = nullptr);
    // Waits for the decodes under way; their answers are dropped.
    ~IconDecoder() override;

    // The one the views use, on the main thread. When the application is about to quit it drops
    // the decodes not yet begun and waits for those under way.
    static IconDecoder& shared();

    // Asks for the icon of `path` (see decode) and returns at once. `done` is called later on
    // this object's thread with the image, or a null one for no icon, unless `context` is gone by
    // then. Asks for one path while it is being decoded share that decode.
    void request(const QString& path, QObject* context, std::function<void(const QImage&)> done);

    // The icon for a path: an image file, or a desktop entry's Icon= (a theme name looked up in
    // `theme`, or an absolute image path); null when the path gives none or its file is beyond
    // the bounds of size. Every file is found and read through the platform layer (regular files
    // only, never waiting) and decoded from memory, on the calling thread, which it may take long
    // to leave: the bound of time is request's.
    static QImage decode(const QString& path, const QString& theme, const Bounds& bounds = {});

    // How many files this decoder has started to decode.
    int decodesStarted() const;

private:
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(const QImage&)> done;
    };
    QImage decodeInTime(const QString& path, const QString& theme);
    void finish(const QString& path, const QImage& image);

    const Bounds bounds_;
    QThreadPool pool_;
    std::map<QString, std::vector<Waiter>> waiting_;  // by path; touched on this object's thread only

    mutable std::mutex mutex_;       // guards what the workers share
    std::set<std::size_t> tooSlow_;  // the contents of files whose decode ran past the bound of time
    int decodesStarted_ = 0;
};

}  // namespace Quendle
