/*
 * Pure arithmetic on screen rectangles: it computes window positions and leaves the moving to the
 * caller.
 */
#include "Quendle/app/Pin.h"

#include <algorithm>
#include <cmath>

namespace Quendle::Pin {

std::optional<double> target(double windowTop, double availableTop, double screenTop, bool visible) {
    if (!visible) return std::nullopt;
    if (!(availableTop > screenTop)) return std::nullopt;
    const double want = availableTop + gap;
    // Moving the window triggers this check again; the tolerance ends that cycle.
    if (std::abs(windowTop - want) <= tolerance) return std::nullopt;
    return want;
}

bool watches(bool demo, bool onDisplay) { return !(demo && !onDisplay); }

QPoint place(const QRect& anchor, const QRect& available, const QSize& size) {
    const int margin = static_cast<int>(gap);
    const int minX = available.left() + margin;
    // std::clamp needs minX <= maxX, so a window too wide for the area sits at the left margin.
    const int maxX = std::max(minX, available.left() + available.width() - size.width() - margin);
    if (anchor.isEmpty()) return {maxX, available.top() + margin};
    const int x = std::clamp(anchor.center().x() - size.width() / 2, minX, maxX);
    const bool iconBelow = anchor.center().y() > available.center().y();
    // QRect::bottom() is the last row inside, hence the + 1: an icon on rows 0 to 23 gives 28.
    int y = iconBelow ? anchor.top() - size.height() - margin : anchor.bottom() + 1 + margin;
    const int minY = available.top() + margin;
    const int maxY = std::max(minY, available.top() + available.height() - size.height() - margin);
    return {x, std::clamp(y, minY, maxY)};
}

}  // namespace Quendle::Pin
