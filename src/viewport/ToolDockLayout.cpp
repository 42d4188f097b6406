/*
 * Computes the dock card's width limits, width and rectangle from plain numbers, with no state.
 */
#include "viewport/ToolDockLayout.h"

#include <algorithm>
#include <cmath>

namespace fendral::viewport {

ToolDockWidthLimits toolDockWidthLimits(int preferredWidth)
{
    if (preferredWidth <= 0) {
        return {};
    }
    const int width = std::clamp(preferredWidth, 300, 520);
    return {width, width};
}

int toolDockCardWidth(int viewWidth, const ToolDockWidthLimits& limits)
{
    // With the default limits a view 1280 wide gives 320, 800 gives 300 and 2000 gives 360.
    const int quarter = int(std::lround(viewWidth * 0.25));
    return std::max(std::min(quarter, limits.maximum), limits.minimum);
}

int toolDockAvailableHeight(int viewHeight)
{
    return std::max(viewHeight - 24, 0);
}

QRect toolDockCardRect(int viewWidth, int availableHeight, int cardWidth, int contentHeight)
{
    // The minimum is applied last, so it wins over a smaller available height.
    const int height = std::max(std::min(availableHeight, contentHeight), kToolDockMinimumAvailableHeight);
    const int x = viewWidth - cardWidth - 12;
    return {x, 12, cardWidth, height};
}

} // namespace fendral::viewport
