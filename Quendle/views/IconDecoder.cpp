#include "Quendle/views/IconDecoder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QImageReader>

#include "Corvane/platform/Platform.h"

namespace Quendle {

namespace {

// The size a theme icon is looked up for: the largest icon the views show (28 points) at two
// pixels per point, rounded up to a size themes are drawn for.
constexpr int kThemeIconPixels = 64;
// Vector images are drawn once, large enough for any size the views show.
constexpr int kVectorPixels = 256;
// Files whose decode ran too long that are remembered; beyond this the list starts afresh.
constexpr std::size_t kRemembered = 64;

// The image file a path stands for: a desktop entry's icon (a theme name is found by the layer's
// own lookup, never opened by Qt's), else the path itself.
QString iconFile(const QString& path, const QString& theme) {
    if (!path.endsWith(QLatin1String(".desktop"))) return path;
    const auto named = Corvane::Platform::desktopEntryIcon(path.toStdString());
    if (!named || named->empty()) return {};
    const QString icon = QString::fromStdString(*named);
    if (QFileInfo(icon).isAbsolute()) return icon;
    const auto file = Corvane::Platform::themeIconFile(icon.toStdString(), kThemeIconPixels, theme.toStdString());
    return file ? QString::fromStdString(*file) : QString();
}

// The file's bytes; empty when it cannot be read (only a regular file is read, opened without
// waiting: a named pipe or a device in its place gives nothing instead of a hang) or is larger
// than the bound.
QByteArray readIcon(const QString& file, const IconDecoder::Bounds& bounds) {
    if (file.isEmpty()) return {};
    auto bytes = Corvane::Platform::readWholeFile(file.toStdString(), std::size_t(bounds.fileBytes) + 1);
    if (!bytes || bytes->size() > std::size_t(bounds.fileBytes)) return {};
    return QByteArray(bytes->data(), qsizetype(bytes->size()));
}

// The image the bytes hold; null when they hold none, or an SVG larger than the bound, which is
// refused before it is parsed. `starting` is called when a decode begins.
QImage decodeBytes(const QByteArray& bytes, const IconDecoder::Bounds& bounds,
                   const std::function<void()>& starting = {}) {
    if (bytes.isEmpty()) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    if (reader.format().startsWith("svg")) {
        if (bytes.size() > bounds.vectorBytes) return {};
        reader.setScaledSize(QSize(kVectorPixels, kVectorPixels));
    }
    if (starting) starting();
    return reader.read();
}

}  // namespace

IconDecoder::IconDecoder(Bounds bounds, QObject* parent) : QObject(parent), bounds_(bounds) {
    pool_.setMaxThreadCount(bounds_.workers);
}

IconDecoder::~IconDecoder() { pool_.waitForDone(); }

IconDecoder& IconDecoder::shared() {
    static IconDecoder* decoder = [] {
        auto* made = new IconDecoder;  // never destroyed: it serves until the process ends
        // A decode draws with what the application tears down when it ends: before that, the
        // decodes not yet begun are dropped and the one under way is waited for.
        if (auto* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, made, [made] {
                made->pool_.clear();
                made->pool_.waitForDone();
            });
        }
        return made;
    }();
    return *decoder;
}

QImage IconDecoder::decode(const QString& path, const QString& theme, const Bounds& bounds) {
    return decodeBytes(readIcon(iconFile(path, theme), bounds), bounds);
}

int IconDecoder::decodesStarted() const {
    std::lock_guard lock(mutex_);
    return decodesStarted_;
}

void IconDecoder::request(const QString& path, QObject* context, std::function<void(const QImage&)> done) {
    auto& waiters = waiting_[path];
    waiters.push_back({context, std::move(done)});
    if (waiters.size() > 1) return;  // its decode is under way
    // The theme is read here: Qt's icon loader belongs to the main thread.
    const QString theme = QIcon::themeName().isEmpty() ? QStringLiteral("hicolor") : QIcon::themeName();
    pool_.start([this, path, theme] {
        QImage image = decodeInTime(path, theme);
        QMetaObject::invokeMethod(
            this, [this, path, image = std::move(image)] { finish(path, image); }, Qt::QueuedConnection);
    });
}

QImage IconDecoder::decodeInTime(const QString& path, const QString& theme) {
    const QByteArray bytes = readIcon(iconFile(path, theme), bounds_);
    if (bytes.isEmpty()) return {};
    const std::size_t contents = qHash(bytes);
    {
        std::lock_guard lock(mutex_);
        if (tooSlow_.count(contents)) return {};
    }
    QElapsedTimer timer;
    timer.start();
    QImage image = decodeBytes(bytes, bounds_, [this] {
        std::lock_guard lock(mutex_);
        ++decodesStarted_;
    });
    if (timer.elapsed() <= bounds_.milliseconds) return image;
    std::lock_guard lock(mutex_);
    if (tooSlow_.size() >= kRemembered) tooSlow_.clear();
    tooSlow_.insert(contents);
    return {};
}

void IconDecoder::finish(const QString& path, const QImage& image) {
    auto node = waiting_.extract(path);
    if (node.empty()) return;
    for (auto& waiter : node.mapped())
        if (waiter.context) waiter.done(image);
}

}  // namespace Quendle
