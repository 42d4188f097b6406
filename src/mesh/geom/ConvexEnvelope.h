#pragma once

// The convex envelope of a section outline and its length: what a tape laid around a limb or
// a head measures. A tape bridges the notches of scanner noise, hair and folds, so a girth is
// the perimeter of the outline's convex hull, never the length of the raw outline, which
// every zig-zag of noise lengthens. Pure functions: any thread. O(n log n) in the points.

#include <array>
#include <vector>

namespace fendral::mesh::geom {

// The convex hull of a 2D point list by monotone chain: counter-clockwise from the lowest x
// (then y), collinear and repeated points and points with a non-finite coordinate left out;
// fewer than 3 distinct points come back sorted as they are.
std::vector<std::array<double, 2>> convexHull2D(std::vector<std::array<double, 2>> points);

// The length of the convex hull of a 2D point list (the closing edge counted when longer than
// 1e-6). 0 for fewer than 3 points or points all on one line.
double tapeCircumference(const std::vector<std::array<double, 2>>& points);

// The same for a loop of 3D points lying in (or near) one plane, as a section of a surface
// does, tilted or not: the points are projected onto the plane of the loop (its area normal,
// Newell's sum over the loop taken as closed, whether or not the last point repeats the
// first) and the hull measured there. 0 for fewer than 3 points or a loop without area.
double tapeCircumference(const std::vector<std::array<double, 3>>& loop);

} // namespace fendral::mesh::geom
