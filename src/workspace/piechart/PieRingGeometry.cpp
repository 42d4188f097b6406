/*
 * Maps between widget pixels and ring angles by measuring from the widget's centre. ringGeometry
 * supplies the radii that the hit tests compare against, and handleAt finds each handle through
 * pointAt, so drawing with the same two functions matches the hit areas.
 */
#include "workspace/piechart/PieRingGeometry.h"

#include "workspace/piechart/RegionArcs.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace fendral::workspace {

namespace piering {

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

double distance(const QPointF& a, const QPointF& b)
{
    return QLineF(a, b).length();
}

} // namespace

RingGeometry ringGeometry(const QSizeF& widgetSize)
{
    RingGeometry ring;
    ring.centre = QPointF(widgetSize.width() / 2.0, widgetSize.height() / 2.0);
    // A 400 x 300 widget gives radii of 130 outside, 65 inside and 97.5 for the handles. Below 40
    // pixels the outer radius is negative and isInRing accepts no point.
    ring.outerRadius = std::min(widgetSize.width(), widgetSize.height()) / 2.0 - kMarginPx;
    ring.innerRadius = 0.5 * ring.outerRadius;
    ring.handleRadius = (ring.outerRadius + ring.innerRadius) / 2.0;
    return ring;
}

double angleAt(const QSizeF& widgetSize, const QPointF& point)
{
    // Passing x before the upward y puts 0 at the top and turns clockwise: a point straight left
    // gives -90, normalised to 270.
    const double deg =
        std::atan2(point.x() - widgetSize.width() / 2.0, widgetSize.height() / 2.0 - point.y()) / kDegToRad;
    return regionarcs::normalizeAngle(deg);
}

QPointF pointAt(const QPointF& centre, double angleDeg, double radius)
{
    const double a = angleDeg * kDegToRad;
    return {centre.x() + std::sin(a) * radius, centre.y() - std::cos(a) * radius};
}

bool isInRing(const RingGeometry& ring, const QPointF& point)
{
    const double d = distance(ring.centre, point);
    return d >= ring.innerRadius && d <= ring.outerRadius;
}

HandleEnd handleAt(const RingGeometry& ring, double startDeg, double spanDeg, const QPointF& point, double reach)
{
    if (distance(pointAt(ring.centre, startDeg, ring.handleRadius), point) <= reach)
        return HandleEnd::Start;
    if (distance(pointAt(ring.centre, startDeg + spanDeg, ring.handleRadius), point) <= reach)
        return HandleEnd::End;
    return HandleEnd::None;
}

} // namespace piering

} // namespace fendral::workspace
