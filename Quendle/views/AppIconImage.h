#pragma once
// An application's own icon, drawn when there is one.

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Quendle {

class AppIconImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // An image file or a desktop entry (IconDecoder::decode), decoded off the main thread.
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    // Whether the path gave an icon to draw; without one, and until its decode is done, the view
    // shows its symbol tile.
    Q_PROPERTY(bool valid READ valid NOTIFY validChanged)
public:
    explicit AppIconImage(QQuickItem* parent = nullptr);
    QString path() const { return path_; }
    void setPath(const QString& path);
    bool valid() const { return !image_.isNull(); }
    void paint(QPainter* painter) override;
signals:
    void pathChanged();
    void validChanged();

private:
    void show(const QImage& image);

    QString path_;
    QImage image_;
    quint64 asked_ = 0;  // the latest request: the answers to earlier ones are dropped
};

}  // namespace Quendle
