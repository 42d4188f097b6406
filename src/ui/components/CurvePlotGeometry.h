#pragma once

#include "ui/BendingCurve.h"

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSize>
#include <QStringList>

#include <optional>

namespace fendral::ui {

// Where a bending curve lies inside the curve editor: the plot rectangle, the mapping
// between curve and widget coordinates, the sampled curve path and the value-axis texts.
// Pure functions without widgets; the axis texts read the measurement unit when asked to.
namespace curveplot {

constexpr double kLeftMargin = 44.0;
constexpr double kTopMargin = 24.0;
constexpr double kRightMargin = 12.0;
constexpr double kBottomMargin = 22.0;
constexpr int kGridDivisions = 4;

QRectF plotRect(const QSize& widgetSize);

// Max minus min value, or 1e-9 when the limits are (nearly) equal or crossed.
double valueSpan(const BendingCurve& curve);

QPointF curveToWidget(const BendingCurve& curve, const QRectF& plot, double x, double y);

// Curve position under a widget position, clamped to [0, 1] and to the limits; nothing
// when the plot is 1 pixel or less wide or high.
std::optional<BendingCurve::Point> widgetToCurve(const BendingCurve& curve, const QRectF& plot,
                                                 const QPointF& position);

// 64 samples for a narrow plot, else one per whole pixel of plot width.
int sampleCount(double plotWidth);

// The curve sampled at i / sampleCount for i = 0…sampleCount, in widget coordinates.
QPolygonF curvePath(const BendingCurve& curve, const QRectF& plot);

// The five value labels from the top grid line (max value) down to the bottom one (min
// value): lengths in the current unit when following the unit, else plain numbers.
QStringList valueLabels(double minValue, double maxValue, bool followsUnit);

// The five position labels from left to right.
QStringList positionLabels();

} // namespace curveplot

} // namespace fendral::ui
