#pragma once
// An application's own icon, drawn when there is one.

#include <QIcon>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Quendle {

class AppIconImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    // Whether the path gave an icon to draw; without one the view shows its symbol tile.
    Q_PROPERTY(bool valid READ valid NOTIFY pathChanged)
public:
    explicit AppIconImage(QQuickItem* parent = nullptr);
    QString path() const { return path_; }
    void setPath(const QString& path);
    bool valid() const { return !icon_.isNull(); }
    void paint(QPainter* painter) override;

    // The icon for a path: an image file, or a desktop entry's Icon= (a theme name or an absolute
    // image path); null when the path is absent or gives none. Every file is found and read
    // through the platform layer (regular files only, never waiting, of bounded size) and decoded
    // from memory.
    static QIcon iconFor(const QString& path);
signals:
    void pathChanged();

private:
    QString path_;
    QIcon icon_;
};

}  // namespace Quendle
