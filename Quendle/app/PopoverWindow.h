#pragma once
// The popover: a frameless tool window, 380 px wide and as tall as its content (at most as tall as
// the screen leaves room for, beside the tray icon), that shows PopoverView for the monitor, tells
// the monitor when it is shown and hidden, hides when the focus leaves it, and keeps its top edge
// 4 px below a reserved top strip of the screen (a top panel).
//
// The window and its QML engine exist only while they are needed: they are built by the first
// show() and torn down (scene graph, engine, caches) once the window has stayed hidden for the
// release delay. Everything the view shows lives in the monitor and the user defaults, so a
// rebuilt window shows what the old one did.

#include <QObject>
#include <QRect>

#include <chrono>
#include <functional>
#include <memory>

class QQuickWindow;
class QWindow;

namespace Quendle {

class Monitor;

class PopoverWindow : public QObject {
    Q_OBJECT
public:
    // `maxHeight`: the tallest the popover grows where the screen has room for it.
    PopoverWindow(Monitor* monitor, int maxHeight = 680, QObject* parent = nullptr);
    ~PopoverWindow() override;

    // Shows the window under `anchor` (the tray icon's geometry; empty: the top right of the screen).
    void show(const QRect& anchor = {});
    void hide();
    // Shows or hides; a toggle right after the focus left the window (the click on the tray icon
    // that took the focus away) leaves it hidden.
    void toggle(const QRect& anchor = {});
    bool isVisible() const;
    // The window while it exists: null before the first show() and after a release.
    QQuickWindow* window() const;

    // How long the window stays built after it was hidden (default: three minutes).
    static constexpr std::chrono::milliseconds defaultReleaseDelay = std::chrono::minutes(3);
    void setReleaseDelay(std::chrono::milliseconds delay);

    // The screen's whole area and the part not reserved by panels; the window's screen unless a
    // test gives its own.
    struct ScreenArea {
        QRect full;
        QRect available;
    };
    void setScreenArea(std::function<ScreenArea()> area);

    // Without a tray icon there is nothing to open the popover again once it hides: it becomes an
    // ordinary window of the desktop that stays open when the focus leaves it, and closing it
    // quits the app. The window manager places it; its whole frame is kept on the screen.
    void useAsOrdinaryWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    // The view's own close (Escape): a popover hides; an ordinary window stays, as nothing would
    // bring it back.
    void viewAskedToClose();

private:
    void build();
    void release();
    void pin();
    // Lowers the popover's maxHeight to `tallest` (never above the one it was made with).
    void fitHeight(int tallest);
    // An ordinary window: as tall as the available area leaves room for with its frame (none
    // known before the window manager has framed it).
    void fitFramed(const QRect& available);
    // Keeps the shown window on the screen after its height changed: above a tray icon its bottom
    // edge stays by the icon; an ordinary window's frame stays wholly on the screen.
    void keepInside();
    void focusMoved(QWindow* focus);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Quendle
