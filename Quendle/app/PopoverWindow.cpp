// Placeholder window until the popover view lands.
#include "Quendle/app/PopoverWindow.h"

#include <QQuickWindow>

#include "Quendle/app/Monitor.h"

namespace Quendle {

struct PopoverWindow::Impl {
    Monitor* monitor = nullptr;
    QQuickWindow window;
};

PopoverWindow::PopoverWindow(Monitor* monitor, int, QObject* parent) : QObject(parent), impl_(new Impl) {
    impl_->monitor = monitor;
    impl_->window.setFlags(Qt::Tool | Qt::FramelessWindowHint);
    impl_->window.resize(380, 240);
    impl_->window.setColor(QColor("#323232"));
}

PopoverWindow::~PopoverWindow() { delete impl_; }

void PopoverWindow::show(const QRect&) {
    impl_->window.show();
    if (impl_->monitor) impl_->monitor->setOpen(true);
}

void PopoverWindow::hide() {
    impl_->window.hide();
    if (impl_->monitor) impl_->monitor->setOpen(false);
}

void PopoverWindow::toggle(const QRect& anchor) { isVisible() ? hide() : show(anchor); }
bool PopoverWindow::isVisible() const { return impl_->window.isVisible(); }
QQuickWindow* PopoverWindow::window() const { return &impl_->window; }

}  // namespace Quendle
