/*
 * Works out the popover's geometry from plain rectangles and keeps no state. The caller takes a
 * height limit from tallest first, then passes the resulting size to place; both ask opensAbove,
 * so they agree on the icon's side. Once the window is shown, target and inside correct its
 * position.
 */
#include "Quendle/app/Pin.h"

#include <algorithm>
#include <cmath>

namespace Quendle::Pin {

std::optional<double> target(double windowTop, double availableTop, double screenTop, bool visible) {
    if (!visible) return std::nullopt;
    if (!(availableTop > screenTop)) return std::nullopt;
    const double want = availableTop + gap;
    // Moving the window fires yChanged, which calls pin again; this check ends that loop.
    if (std::abs(windowTop - want) <= tolerance) return std::nullopt;
    return want;
}

bool watches(bool demo, bool onDisplay) { return !(demo && !onDisplay); }

namespace {

constexpr int margin = static_cast<int>(gap);

}  // namespace

bool opensAbove(const QRect& anchor, const QRect& available) {
    return !anchor.isEmpty() && anchor.center().y() > available.center().y();
}

QPoint place(const QRect& anchor, const QRect& available, const QSize& size) {
    const int minX = available.left() + margin;
    // std::clamp needs low <= high, so a window too wide for the area falls back to minX.
    const int maxX = std::max(minX, available.left() + available.width() - size.width() - margin);
    if (anchor.isEmpty()) return {maxX, available.top() + margin};
    const int x = std::clamp(anchor.center().x() - size.width() / 2, minX, maxX);
    // QRect::bottom() is top + height - 1, hence the + 1: an icon at 0, 24 high, gives 23 + 1 + 4
    // = 28.
    int y = opensAbove(anchor, available) ? anchor.top() - size.height() - margin : anchor.bottom() + 1 + margin;
    const int minY = available.top() + margin;
    const int maxY = std::max(minY, available.top() + available.height() - size.height() - margin);
    return {x, std::clamp(y, minY, maxY)};
}

int tallest(const QRect& anchor, const QRect& available) {
    const int top = available.top() + margin;
    const int bottom = available.top() + available.height() - margin;  // the first row left free
    if (anchor.isEmpty()) return std::max(0, bottom - top);
    if (opensAbove(anchor, available)) return std::max(0, std::min(anchor.top() - margin, bottom) - top);
    return std::max(0, bottom - std::max(anchor.bottom() + 1 + margin, top));
}

QPoint inside(const QRect& frame, const QRect& available) {
    auto within = [](int at, int length, int start, int room) {
        // The outer max wins for an oversized frame: length 1200 in room 1000 from 0 gives -200,
        // then 0.
        return std::max(start, std::min(at, start + room - length));
    };
    return {within(frame.x(), frame.width(), available.x(), available.width()),
            within(frame.y(), frame.height(), available.y(), available.height())};
}

}  // namespace Quendle::Pin
