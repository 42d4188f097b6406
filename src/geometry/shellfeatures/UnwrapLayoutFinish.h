#pragma once

#include "core/geometry/Vec3.h"

#include <array>
#include <vector>

// The last stage of unrolling a surface: scale the flat layout to the 3D edge lengths,
// measure the edge length distortion that remains, and turn the outline's minimum-area
// bounding rectangle onto the axes. Pure functions, any thread.

namespace fendral::geometry::shellfeatures {

// A point of the flat layout, millimetres (x, y).
using FlatPoint = std::array<double, 2>;
using MeshTriangle = std::array<int, 3>;

struct LayoutDistortion {
    double meanPercent = 0.0; // length-weighted mean of |l - L| / L over the edges
    double peakPercent = 0.0; // 99th percentile of |l - L| / L, edges under a tenth of the median left out
};

// Convex hull, counter-clockwise from the lexicographically smallest point, without
// collinear points; fewer than three points come back unchanged.
std::vector<FlatPoint> convexHull(const std::vector<FlatPoint>& points);

// The direction (radians) of the hull edge whose minimum-area bounding rectangle is
// smallest (the first edge wins ties); 0 for fewer than three points or when every edge is
// shorter than 1e-9.
double minAreaRectAngle(const std::vector<FlatPoint>& convexPolygon);

// Scales `layout` (every point, including any beyond the real vertices) by the
// least-squares factor between the layout's and the 3D edge lengths of `triangles`,
// measures the distortion, and rotates the layout about the origin so that the minimum-area
// rectangle of the `outerLoop` points is axis-aligned. With FLATTEN_DEBUG set in the
// environment it writes one line of edge statistics to standard error.
// `triangles` index `vertices` and `layout`; O(n log n) in the triangle count.
LayoutDistortion finishUnwrapLayout(const std::vector<core::Vec3>& vertices, const std::vector<MeshTriangle>& triangles,
                                    const std::vector<int>& outerLoop, std::vector<FlatPoint>& layout);

} // namespace fendral::geometry::shellfeatures
