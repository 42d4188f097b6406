#pragma once

#include <QPointF>
#include <QSizeF>

namespace fendral::workspace {

// Where the flange ring lies inside the pie-chart widget and how widget points map to ring
// angles (degrees clockwise from 12 o'clock). Pure functions of the widget size.
namespace piering {

// Gap between the ring and the widget's shorter side.
constexpr double kMarginPx = 20.0;

struct RingGeometry {
    QPointF centre;
    double outerRadius = 0.0;
    double innerRadius = 0.0;
    // Where the end handles of the selected region sit: midway through the ring.
    double handleRadius = 0.0;
};

RingGeometry ringGeometry(const QSizeF& widgetSize);

// Angle of a widget point seen from the widget centre, in [0, 360).
double angleAt(const QSizeF& widgetSize, const QPointF& point);

// The point at an angle on a circle round the centre.
QPointF pointAt(const QPointF& centre, double angleDeg, double radius);

// Inner and outer circle included.
bool isInRing(const RingGeometry& ring, const QPointF& point);

enum class HandleEnd { None, Start, End };

// Which end handle of the sector [start, start + span) lies within `reach` pixels (inclusive)
// of the point; the start handle wins when both do.
HandleEnd handleAt(const RingGeometry& ring, double startDeg, double spanDeg, const QPointF& point, double reach);

} // namespace piering

} // namespace fendral::workspace
