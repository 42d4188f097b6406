#pragma once

#include <QRect>

// Size rules of the tool dock card at the right edge of the 3D view.

namespace fendral::viewport {

constexpr int kToolDockMinimumAvailableHeight = 140;

struct ToolDockWidthLimits {
    int minimum = 300;
    int maximum = 360;
};

// 300..360 by default; a page's preferred width (above 0) fixes both, clamped to 300..520.
ToolDockWidthLimits toolDockWidthLimits(int preferredWidth);

// A quarter of the view width within the limits.
int toolDockCardWidth(int viewWidth, const ToolDockWidthLimits& limits);

// The view height less 24, not below 0; the dock is laid out only from 140 up.
int toolDockAvailableHeight(int viewHeight);

// The card: 12 px from the right edge, as high as its content within the available
// height (at least 140), its top 12 px below the view's. A card whose content grows (a status
// line appears) grows downwards: nothing above moves from under the pointer.
QRect toolDockCardRect(int viewWidth, int availableHeight, int cardWidth, int contentHeight);

} // namespace fendral::viewport
