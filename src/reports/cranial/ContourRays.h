#pragma once

#include <QPointF>

#include <vector>

// Rays from a point inside a closed head-slice contour (2D points in mm, the last joined to
// the first) and the contour's area centre: what the contour figures and the mirror measure
// read. Pure, any thread.

namespace fendral::reports::cranialreport::internal {

using Contour2 = std::vector<QPointF>;

// The distance from the centre to the nearest crossing along the angle (radians), or -1 when
// the ray meets no edge (an empty contour included). Edges parallel to the ray are skipped.
double rayHitDistance(const Contour2& contour, double centreX, double centreY, double angle);

// The largest t > 0 at which origin + t (dirX, dirY) crosses an edge; 0 for fewer than three
// points or no crossing. crossings, when given, is set to the number of crossings that are not
// at the end of their edge, so a crossing at a shared corner counts once.
double rayContourDistance(const Contour2& contour, QPointF origin, double dirX, double dirY, int* crossings = nullptr);

// The area centroid of the closed polygon; the mean of the points for fewer than three points
// or an area below 1e-12; (0, 0) for none.
QPointF polygonCentroid(const Contour2& contour);

} // namespace fendral::reports::cranialreport::internal
