#pragma once

// Plain 2D polygon operations in the foot plane (u forward, v sideways). A polygon is a list
// of points closed implicitly (the last connects to the first, which is not repeated);
// counter-clockwise means positive area. Pure functions; any thread.

#include <array>
#include <vector>

namespace fendral::geometry::trimlines {

using Point2 = std::array<double, 2>;
using Polygon2 = std::vector<Point2>;

// A line through point with unit normal.
struct Line2 {
    Point2 point{};
    Point2 normal{};
};

// Drops points closer than 1e-7 to the previously kept one, then trailing points within
// 1e-7 of the first while at least two remain.
Polygon2 removeDuplicatePoints(const Polygon2& polygon);

// Shoelace area / 2; 0 below 3 points.
double signedArea(const Polygon2& polygon);

// Each pass: every point becomes 0.25 previous + 0.5 itself + 0.25 next, cyclically (3
// points or more, passes > 0).
Polygon2 smoothClosedPolygon(const Polygon2& polygon, int passes);

// Keeps the part with dot(p - point, normal) <= 0, crossing points inserted; empty for
// fewer than 3 points.
Polygon2 clipBehindLine(const Polygon2& polygon, const Line2& line);

// Moves every edge outwards by distance (inwards for a negative one) and collapses the edges
// that the move would reverse, so the result never crosses itself there. The output keeps
// the input's orientation; below 3 points or |distance| < 1e-9 the cleaned input returns;
// an inset that leaves no inside (the remainder would turn over) gives an empty polygon.
Polygon2 offsetPolygon(const Polygon2& polygon, double distance);

// count points along the outline starting at its point of smallest u: the sharpest corners
// (turns sharper than cornerAngleDeg, at most count / 2 - 1 of them) are kept as anchors
// and the remaining points spread by arc length. Fewer than 3 points or count < 3: the
// cleaned input returns.
Polygon2 resampleOutline(const Polygon2& polygon, int count, double cornerAngleDeg);

} // namespace fendral::geometry::trimlines
