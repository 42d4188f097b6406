/*
 * Converts between Qt's downward and VTK's upward y axis for viewports and the pointer label.
 */
#include "viewport/ViewportSlots.h"

#include <algorithm>

namespace fendral::viewport {

std::array<double, 4> viewportFromSlot(double x, double y, double w, double h, double viewWidth, double viewHeight)
{
    if (viewWidth <= 0.0 || viewHeight <= 0.0) {
        return {0.0, 0.0, 0.0, 0.0};
    }
    const auto clamp01 = [](double value) { return std::clamp(value, 0.0, 1.0); };
    // In an 800 x 600 view a 200 x 150 slot at the top left becomes (0, 0.75, 0.25, 1).
    return {clamp01(x / viewWidth), clamp01(1.0 - (y + h) / viewHeight), clamp01((x + w) / viewWidth),
            clamp01(1.0 - y / viewHeight)};
}

bool isUsableViewport(const std::array<double, 4>& viewport)
{
    // Strict comparisons reject empty rectangles, including the all-zero result above.
    return viewport[0] < viewport[2] && viewport[1] < viewport[3];
}

QPoint floatingLabelPosition(double x, double y, int w, int h, int viewWidth, int viewHeight)
{
    const int left = std::max(0, std::min(viewWidth - w, int(x) + 16));
    // In a view 600 high, y = 500 is 100 from the top and gives 112. Zero wins for a label larger
    // than the view.
    const int top = std::max(0, std::min(viewHeight - h, viewHeight + 12 - int(y)));
    return {left, top};
}

} // namespace fendral::viewport
