#pragma once
// The popover: a frameless tool window, 380 px wide, that shows PopoverView for the monitor, tells
// the monitor when it is shown and hidden, and hides when it loses focus.

#include <QObject>
#include <QRect>

class QQuickWindow;

namespace Quendle {

class Monitor;

class PopoverWindow : public QObject {
    Q_OBJECT
public:
    PopoverWindow(Monitor* monitor, int maxHeight = 680, QObject* parent = nullptr);
    ~PopoverWindow() override;

    // Shows the window under `anchor` (the tray icon's geometry; empty: the top right of the screen).
    void show(const QRect& anchor = {});
    void hide();
    void toggle(const QRect& anchor = {});
    bool isVisible() const;
    QQuickWindow* window() const;

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace Quendle
