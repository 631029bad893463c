#include "Quendle/views/AppIconImage.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QQuickWindow>

#include "Corvane/platform/Platform.h"

namespace Quendle {

namespace {
// The size a theme icon is looked up for: the largest icon the views show (28 points) at two
// pixels per point, rounded up to a size themes are drawn for.
constexpr int kThemeIconPixels = 64;
}  // namespace

AppIconImage::AppIconImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setMipmap(true);
}

QIcon AppIconImage::iconFor(const QString& path) {
    // An image of anyone's making: read only from a regular file, opened without waiting (a named
    // pipe or a device in its place gives no icon instead of a hang), and decoded from memory.
    auto imageFile = [](const QString& file) -> QIcon {
        auto bytes = Corvane::Platform::readWholeFile(file.toStdString(), 8 << 20);
        if (!bytes || bytes->empty()) return {};
        QByteArray data(bytes->data(), static_cast<qsizetype>(bytes->size()));
        QBuffer buffer(&data);
        QImageReader reader(&buffer);
        // Vector images are drawn once, large enough for any size the views show.
        if (reader.format().startsWith("svg")) reader.setScaledSize(QSize(256, 256));
        const QImage image = reader.read();
        return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
    };
    if (path.isEmpty()) return {};
    if (path.endsWith(QLatin1String(".desktop"))) {
        const auto named = Corvane::Platform::desktopEntryIcon(path.toStdString());
        if (!named || named->empty()) return {};
        const QString icon = QString::fromStdString(*named);
        if (QFileInfo(icon).isAbsolute()) return imageFile(icon);
        // A theme name: the file is found by the layer's own lookup, never opened by Qt's.
        const QString theme = QIcon::themeName().isEmpty() ? QStringLiteral("hicolor") : QIcon::themeName();
        const auto file = Corvane::Platform::themeIconFile(icon.toStdString(), kThemeIconPixels, theme.toStdString());
        return file ? imageFile(QString::fromStdString(*file)) : QIcon();
    }
    return imageFile(path);
}

void AppIconImage::setPath(const QString& path) {
    if (path == path_) return;
    path_ = path;
    icon_ = iconFor(path);
    emit pathChanged();
    update();
}

void AppIconImage::paint(QPainter* painter) {
    if (icon_.isNull()) return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1;
    const QSize pixels(qRound(width() * ratio), qRound(height() * ratio));
    const QPixmap pixmap = icon_.pixmap(pixels, 1.0);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(QRectF(0, 0, width(), height()), pixmap, QRectF(pixmap.rect()));
}

}  // namespace Quendle
