#pragma once

#include <QPoint>

#include <array>

// Conversions between rectangles of the view in Qt coordinates (y down, logical pixels)
// and VTK's normalised viewports (y up).

namespace fendral::viewport {

// (x0, y0, x1, y1), each clamped to 0..1; all zero when the view size is not positive.
std::array<double, 4> viewportFromSlot(double x, double y, double w, double h, double viewWidth, double viewHeight);

bool isUsableViewport(const std::array<double, 4>& viewport);

// Top-left corner of the pointer read-out of size (w, h) for a pointer at VTK display
// (x, y): 16 px right of and 12 px below the pointer, kept inside the W x H view.
QPoint floatingLabelPosition(double x, double y, int w, int h, int viewWidth, int viewHeight);

} // namespace fendral::viewport
