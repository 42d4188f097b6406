/*
 * Computes where the shell window goes, first for a start without a stored place and then for any
 * rectangle that must fit a given screen area.
 */
#include "app/shell/WindowGeometry.h"

#include <algorithm>

namespace fendral::app {

namespace shellgeometry {

QRect defaultWindowRect(const QRect& available)
{
    // An area of 1920 x 1080 at the origin gives 1574 x 885 at (172, 97), since int() drops the
    // fraction.
    const int w = std::max(kMinimumWidth, int(0.82 * available.width()));
    const int h = std::max(kMinimumHeight, int(0.82 * available.height()));
    const QPoint centre = available.center();
    return QRect(centre.x() - w / 2, centre.y() - h / 2, w, h);
}

QRect fitToArea(const QRect& rect, const QRect& available)
{
    // An area 800 wide gives 800, not 1024: the minimum itself is capped by the area.
    const int width = std::max(std::min(available.width(), kMinimumWidth), std::min(available.width(), rect.width()));
    const int height =
        std::max(std::min(available.height(), kMinimumHeight), std::min(available.height(), rect.height()));
    QRect fitted(rect.topLeft(), QSize(width, height));
    if (fitted.right() > available.right())
        fitted.moveRight(available.right());
    if (fitted.bottom() > available.bottom())
        fitted.moveBottom(available.bottom());
    if (fitted.left() < available.left())
        fitted.moveLeft(available.left());
    if (fitted.top() < available.top())
        fitted.moveTop(available.top());
    return fitted;
}

} // namespace shellgeometry

} // namespace fendral::app
