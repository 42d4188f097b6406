#pragma once

#include "mesh/geom/ConvexEnvelope.h"
#include "mesh/geom/TriangleSoup.h"

#include <array>
#include <cstdint>
#include <vector>

class vtkPolyData;

// Plain geometry of horizontal head slices: triangles cut by planes z = const, the closed
// contours they give, the widths of a contour through its centre and the volume of a
// horizontal band of the head, whole and split into four quadrants. No VTK pipeline.

namespace fendral::geometry::head {

constexpr double kPi = 3.14159265358979323846;

using Point2 = std::array<double, 2>;
using Loop2 = std::vector<Point2>; // closed implicitly: the last point is not repeated

// The element of rank floor(q (n - 1) + 0.5) in ascending order; q is clamped to [0, 1];
// 0 for an empty list.
double quantile(std::vector<double> values, double q);

// The point heights' quantile q of a soup.
double heightQuantile(const mesh::TriangleSoup& soup, double q);

// v / |v|, or the fallback when |v| < 1e-12.
std::array<double, 3> normalizedOr(const std::array<double, 3>& v, const std::array<double, 3>& fallback);

// The contours of the cut at each height (a vertex counts as above a plane when its z is not
// below it). Chains broken by holes in the surface are joined end to nearest end across gaps
// up to 15 mm, so every returned loop is closed; fragments that cannot be closed are left
// out. Heights come back in the order given.
std::vector<std::vector<Loop2>> cutAtHeights(const mesh::TriangleSoup& soup, const std::vector<double>& heights);

// The highest point of the surface's open rim: its boundary edges (edges of one triangle)
// grouped where they share a point, the group of greatest length when that is at least half
// the width plus the depth of the surface (a neck opening, not a scanner hole). A cut at or
// below it crosses the opening, and the straight bridge cutAtHeights draws across the gap
// makes an outline the head does not have. -inf for a surface without such a rim.
// O(corners log corners).
double openRimTopZ(const mesh::TriangleSoup& soup);

// The length of the outline itself, every notch of scanner noise included.
double loopPerimeter(const Loop2& loop);
// The head circumference of a slice as a tape measures it: the length of the outline's convex
// envelope, which bridges the notches of noise, hair and folds (mesh/geom/ConvexEnvelope.h,
// the girth every limb measure reads too). 0 for fewer than 3 points.
using mesh::geom::tapeCircumference;
// Signed shoelace area (positive counter-clockwise).
double loopSignedArea(const Loop2& loop);
// The area centroid, or the mean of the points when the area is (nearly) zero.
Point2 loopCentroid(const Loop2& loop);
// The loop of largest enclosed area among those with more than two points; empty if none.
Loop2 largestLoop(const std::vector<Loop2>& loops);
// tapeLength^2 / (4 pi area): 1 for a circle, about 1.01 for a head-like ellipse however
// noisy its outline, large for the tangled loops a cut through noise near a flat top or bottom
// gives (their crossings cancel most of the enclosed area). Infinite without area. Takes the
// loop's tapeCircumference, which its caller has computed already.
double isoperimetricRatio(const Loop2& loop, double tapeLength);

// The chord of a contour along the direction at angleDeg (0 = +x, 90 = +y) through a point:
// its two end points where the line leaves the contour farthest on either side. Not found
// when the line meets the contour on one side only.
struct Chord {
    bool found = false;
    Point2 from{0.0, 0.0};
    Point2 to{0.0, 0.0};
    double length = 0.0;
};
// One chord per angle, in the order given: the closed contour is handed once, as one line
// cell, to the contour ray crossings of the plane slicing helpers. O(points x angles).
std::vector<Chord> chordsThrough(const Loop2& loop, const Point2& through, const std::vector<double>& anglesDeg);

// The nearest and farthest contour point from a centre, with their directions in degrees
// (0 to 360, counter-clockwise from +x).
struct RadialExtremes {
    double rMin = 0.0;
    double rMinAngleDeg = 0.0;
    Point2 rMinPoint{0.0, 0.0};
    double rMax = 0.0;
    double rMaxAngleDeg = 0.0;
    Point2 rMaxPoint{0.0, 0.0};
};
RadialExtremes radialExtremes(const Loop2& loop, const Point2& centre);

// The volume (mm^3) of the head between z = lo and z = hi, whole and in the quadrants around
// the vertical line through (cx, cy): q[0] x >= cx, y >= cy; q[1] x <= cx, y >= cy;
// q[2] x <= cx, y <= cy; q[3] x >= cx, y <= cy. The surface may be open below lo or have
// small holes: the top of the band is closed by the contour at hi.
struct BandVolumes {
    double total = 0.0;
    std::array<double, 4> quadrants{0.0, 0.0, 0.0, 0.0};
};
BandVolumes bandVolumes(const mesh::TriangleSoup& soup, double lo, double hi, double cx, double cy);

} // namespace fendral::geometry::head
