#pragma once

#include <QRect>

namespace fendral::app {

// Placement rules of the shell window. Pure.
namespace shellgeometry {

inline constexpr int kMinimumWidth = 1024;
inline constexpr int kMinimumHeight = 600;

// The first-run placement: 82 % of the available area (at least 1024 x 600), centred.
QRect defaultWindowRect(const QRect& available);

// Shrinks rect to the available area (never below min(area, 1024 x 600)), keeping its
// top-left, then moves it inside: right edge, bottom, left, top, in that order.
QRect fitToArea(const QRect& rect, const QRect& available);

} // namespace shellgeometry

} // namespace fendral::app
