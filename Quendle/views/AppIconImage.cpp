/*
 * Keeps the decoded icon of one path and paints it. Setting a path empties the picture and asks
 * the shared decoder; its answer arrives in a callback that hands the image to show, which stores
 * it, announces a change of validity and schedules a repaint.
 */
#include "Quendle/views/AppIconImage.h"

#include <QPainter>
#include <QQuickWindow>

#include "Quendle/views/IconDecoder.h"

namespace Quendle {

AppIconImage::AppIconImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setMipmap(true);
}

void AppIconImage::setPath(const QString& path) {
    if (path == path_) return;
    path_ = path;
    // Clearing the path advances the number too, so a decode still running for the old path can't
    // bring its icon back.
    const quint64 asked = ++asked_;
    show(QImage());
    if (!path.isEmpty()) {
        IconDecoder::shared().request(path, this, [this, asked](const QImage& image) {
            if (asked == asked_) show(image);
        });
    }
    emit pathChanged();
}

void AppIconImage::show(const QImage& image) {
    const bool wasValid = valid();
    image_ = image;
    if (valid() != wasValid) emit validChanged();
    update();
}

void AppIconImage::paint(QPainter* painter) {
    if (image_.isNull()) return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1;
    const QSize pixels(qRound(width() * ratio), qRound(height() * ratio));
    // Made smaller, never larger, to the pixels it covers, then stretched over the item.
    QImage drawn = image_;
    // A 256-pixel square icon on a 32-point item at ratio 2 is reduced to 64 pixels.
    if (drawn.width() > pixels.width() || drawn.height() > pixels.height())
        drawn = drawn.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(0, 0, width(), height()), drawn, QRectF(drawn.rect()));
}

}  // namespace Quendle
