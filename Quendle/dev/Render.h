#pragma once
// Offscreen rendering of QML views to PNG files, for the picture modes. A view is hosted in a
// window that exists only for Qt Quick (a render control draws it into an image: no window of the
// window system, so nothing shows on any screen), given time to lay out and draw, drawn at two
// pixels per point and written through a temporary file that is renamed over the destination.
// Nothing is reported: a picture that cannot be made or written leaves no file (or the old one).
//
// Main thread only. Every operation is asynchronous: it returns at once and calls `done` on the
// main thread when it has finished, after its fixed waits.

#include <QColor>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace Quendle {
class Monitor;
}

namespace Quendle::PopoverSnapshot {

enum class Appearance { light, dark };

// The window background colour of the appearance.
QColor windowBackground(Appearance appearance);

// A QML view: a component (a resource URL, or inline QML when `url` is empty) with its initial
// properties, drawn over `background` when given.
struct View {
    QUrl url;
    QByteArray qml;
    QVariantMap properties;
    std::optional<QColor> background;
};

// The popover as the app shows it, for the monitor, with the given maximum height.
View popover(Monitor& monitor, int maxHeight);

// The engine the renders build their views with (created on first use, kept).
QQmlEngine& engine();

// The popover 380 points wide over the window background, its window first 700 (full: 2400)
// points high; `prepare` runs once after the first draw; then fitted to the content's height and
// grabbed. At least 1.0 s.
void render(Monitor& monitor, Appearance appearance, const QString& path, bool full, std::function<void()> prepare,
            std::function<void()> done);

// Any view at its own size, twice its point size in pixels, transparent where it draws nothing.
// At least 0.4 s.
void renderView(const View& view, Appearance appearance, const QString& path, std::function<void()> done);

// A view in a real window of the display, for the glass shot: the popover (dark) over the panel
// material in a rounded rectangle of radius 22, over black; the window has the popover's own
// size, is opaque, frameless and floats above other windows. It is not shown yet.
struct OnScreen {
    std::shared_ptr<QQuickWindow> window;  // null when the popover could not be built
};
OnScreen glassPanel(Monitor& monitor, int maxHeight);

// Writes `image` as PNG to `path` through a temporary file in the same folder; false (and no
// file) when that cannot be done.
bool writePNG(const QImage& image, const QString& path);

}  // namespace Quendle::PopoverSnapshot
