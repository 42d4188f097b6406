/*
 * Proposes a closed boundary for an arch region of the foot and places it on the scanned surface.
 * Landmarks give an eight-point outline in the foot frame's plane, with coordinates (forward,
 * medial). suggestArchBoundary smooths that outline, masks the mesh points inside it, builds a
 * height profile from them and uses the profile to limit the vertical search that lifts each
 * outline point onto the surface. sampleLoopOnSurface turns such 3D control points into a dense
 * loop, using the same spline scheme as the planar version. Nothing is kept between calls, and the
 * caller supplies a locator built over the surface.
 */
#include "geometry/insoles/ArchBoundary.h"

#include <vtkAbstractCellLocator.h>
#include <vtkDataSet.h>
#include <vtkGenericCell.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace fendral::geometry::insoles {

using core::Vec3;

namespace {

double archForwardOf(const FootFrame& frame, const Vec3& p)
{
    return core::dot(p - frame.origin, frame.forward);
}

double archMedialOf(const FootFrame& frame, const Vec3& p)
{
    return core::dot(p - frame.origin, frame.medial);
}

// Undoes the two projections above for points in the plane through the origin, provided the frame
// axes are perpendicular unit vectors. Any height along the up axis is lost.
Vec3 archPlanePoint(const FootFrame& frame, const Point2& at)
{
    return frame.origin + frame.forward * at[0] + frame.medial * at[1];
}

} // namespace

// j, k and l are the inner edge's medial coordinates at xr, xp and xf, and mo is the outer edge.
// The loop runs along the inner edge from xr to xf, round one end and back along the outer edge.
// The inner corners sit a quarter of the way towards mo, and the ends bulge by n, which rounds the
// shape once it is splined.
Outline2 archOutlinePoints(double xr, double xf, double xp, double j, double k, double l, double mo, double n)
{
    return {{xr, j + 0.25 * (mo - j)},
            {xp, k},
            {xf, l + 0.25 * (mo - l)},
            {xf + n, l + 0.6 * (mo - l)},
            {xf, mo},
            {xp, mo},
            {xr, mo},
            {xr - n, j + 0.6 * (mo - j)}};
}

// Region 0 is built from the first metatarsal's length and region 1 from the fifth's; any other id
// gives an empty outline. With c1 180, b1 40, b2 -40 and no navicular, region 0 gets xr 36, xf
// 140.4, xp 88.2, j and l 6.4, k 3.2 and mo 80, so its first point is (36, 24.8).
Outline2 archBoundaryTemplate(int regionId, const FootLandmarkSet& landmarks, const FootFrame& frame)
{
    const FootLandmark& l1 = landmarks[LandmarkFirstMetatarsal];
    const FootLandmark& l2 = landmarks[LandmarkFifthMetatarsal];
    if (!l1.present || !l2.present || (regionId != 0 && regionId != 1)) {
        return {};
    }
    const double c1 = archForwardOf(frame, l1.position);
    const double c2 = archForwardOf(frame, l2.position);
    const double b1 = archMedialOf(frame, l1.position);
    const double b2 = archMedialOf(frame, l2.position);
    const double w = b1 - b2;
    // Keeps the divisions by c below well defined and also demands that the first metatarsal lies
    // on the medial side of the fifth.
    if (c1 < 1.0 || c2 < 1.0 || w < 1.0) {
        return {};
    }
    const double im = 0.5 * (b1 + b2);
    const bool medial = regionId == 0;
    const double c = medial ? c1 : c2;
    const double xr = (medial ? 0.2 : 0.3) * c;
    const double xf = (medial ? 0.78 : 0.8) * c;
    const double span = xf - xr;
    double xp = 0.5 * (xr + xf);
    const FootLandmark& apexMark = landmarks[medial ? LandmarkNavicular : LandmarkFifthStyloid];
    if (apexMark.present) {
        // Staying 15 % of the span away from both ends keeps the inner edge's three points in
        // order, even when the landmark lies outside the region.
        xp = std::clamp(archForwardOf(frame, apexMark.position), xr + 0.15 * span, xf - 0.15 * span);
    }
    // The shift moves the inner edge towards the region's own side of the foot's middle line, and
    // the pull takes its apex part of the way back. The signs differ by region because medial is
    // positive.
    const double shift = medial ? 0.08 * w : -0.12 * w;
    const double pull = medial ? -0.04 * w : 0.03 * w;
    // im * x / c is the straight line from the frame origin to the middle between the metatarsals,
    // read at x.
    const double j = im * xr / c + shift;
    const double k = im * xp / c + shift + pull;
    const double l = im * xf / c + shift;
    const double mo = medial ? b1 + 0.5 * w : b2 - 0.5 * w;
    return archOutlinePoints(xr, xf, xp, j, k, l, mo, 0.04 * c);
}

// Interpolates between p1 (t = 0) and p2 (t = 1); p0 and p3 only shape the tangents. Knots are
// spaced by the square root of the point distances, which avoids loops and cusps within a segment.
// Distances 4, 9 and 4 give knots 0, 2, 5 and 7, so t 0.5 is evaluated at 3.5.
Point2 centripetalCatmullRomPoint(const Point2& p0, const Point2& p1, const Point2& p2, const Point2& p3, double t)
{
    const auto dist = [](const Point2& a, const Point2& b) { return std::hypot(b[0] - a[0], b[1] - a[1]); };
    const auto lerp = [](const Point2& a, const Point2& b, double s) {
        return Point2{a[0] + (b[0] - a[0]) * s, a[1] + (b[1] - a[1]) * s};
    };
    // The floor keeps the knots strictly increasing when neighbouring points coincide; otherwise
    // the ratios below would divide by zero.
    const double d0 = std::max(std::sqrt(dist(p0, p1)), 1e-4);
    const double d1 = std::max(std::sqrt(dist(p1, p2)), 1e-4);
    const double d2 = std::max(std::sqrt(dist(p2, p3)), 1e-4);
    const double t1 = d0;
    const double t2 = t1 + d1;
    const double t3 = t2 + d2;
    const double tau = t1 + t * (t2 - t1);
    const Point2 a1 = lerp(p0, p1, tau / t1);
    const Point2 a2 = lerp(p1, p2, (tau - t1) / (t2 - t1));
    const Point2 a3 = lerp(p2, p3, (tau - t2) / (t3 - t2));
    const Point2 b1 = lerp(a1, a2, tau / t2);
    const Point2 b2 = lerp(a2, a3, (tau - t1) / (t3 - t1));
    return lerp(b1, b2, (tau - t1) / (t2 - t1));
}

Outline2 sampleClosedCentripetalSpline(const Outline2& outline, int samples)
{
    const std::size_t n = outline.size();
    if (n < 3) {
        return outline;
    }
    const int s = std::max(samples, 1);
    const auto at = [&](std::size_t i, int d) {
        // Adding n twice keeps the unsigned index from going below zero: i 0, d -1 and n 8 give 15
        // % 8 = 7.
        return outline[(i + n + static_cast<std::size_t>(d + static_cast<int>(n))) % n];
    };
    Outline2 out;
    out.reserve(n * static_cast<std::size_t>(s));
    for (std::size_t i = 0; i < n; ++i) {
        for (int k = 0; k < s; ++k) {
            // k stops before s because the end of this segment is the first sample of the next.
            // Control point i therefore sits at index i * s of the result.
            out.push_back(centripetalCatmullRomPoint(at(i, -1), at(i, 0), at(i, 1), at(i, 2),
                                                     static_cast<double>(k) / static_cast<double>(s)));
        }
    }
    return out;
}

std::optional<Vec3> closestSurfacePoint(vtkAbstractCellLocator* locator, const Vec3& p)
{
    if (!locator || !locator->GetDataSet()) {
        return std::nullopt;
    }
    double x[3] = {p[0], p[1], p[2]};
    double closest[3];
    vtkIdType cellId = -1;
    int subId = 0;
    double d2 = 0.0;
    locator->FindClosestPoint(x, closest, cellId, subId, d2);
    // cellId keeps its -1 when the search finds no cell, and closest would then be unset.
    if (cellId < 0) {
        return std::nullopt;
    }
    return Vec3{closest[0], closest[1], closest[2]};
}

// The control points are projected too, so the loop may not pass through them if they lie off the
// surface. Fewer than three points come back unprojected.
std::vector<Vec3> sampleLoopOnSurface(vtkAbstractCellLocator* locator, const std::vector<Vec3>& control, int samples)
{
    const std::size_t n = control.size();
    if (n < 3) {
        return control;
    }
    const int s = std::max(samples, 1);
    const auto at = [&](std::size_t i, int d) {
        return control[(i + n + static_cast<std::size_t>(d + static_cast<int>(n))) % n];
    };
    // The same evaluation per coordinate pair: (x, y) and (z, 0) share the knot spacing only
    // when computed together, so the knots come from the 3D distances here.
    std::vector<Vec3> out;
    out.reserve(n * static_cast<std::size_t>(s));
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 p[4] = {at(i, -1), at(i, 0), at(i, 1), at(i, 2)};
        double knots[4] = {0.0, 0.0, 0.0, 0.0};
        for (int j = 0; j < 3; ++j) {
            knots[j + 1] = knots[j] + std::max(std::sqrt(core::distance(p[j], p[j + 1])), 1e-4);
        }
        const auto lerp = [](const Vec3& a, const Vec3& b, double t) { return a + (b - a) * t; };
        for (int k = 0; k < s; ++k) {
            const double tau = knots[1] + (knots[2] - knots[1]) * static_cast<double>(k) / static_cast<double>(s);
            const Vec3 a1 = lerp(p[0], p[1], tau / knots[1]);
            const Vec3 a2 = lerp(p[1], p[2], (tau - knots[1]) / (knots[2] - knots[1]));
            const Vec3 a3 = lerp(p[2], p[3], (tau - knots[2]) / (knots[3] - knots[2]));
            const Vec3 b1 = lerp(a1, a2, tau / knots[2]);
            const Vec3 b2 = lerp(a2, a3, (tau - knots[1]) / (knots[3] - knots[1]));
            const Vec3 q = lerp(b1, b2, (tau - knots[1]) / (knots[2] - knots[1]));
            // Without a surface point the spline position itself is kept, so the result has n * s
            // points either way.
            out.push_back(closestSurfacePoint(locator, q).value_or(q));
        }
    }
    return out;
}

bool pointInPolygon(const Point2& p, const Outline2& outline)
{
    bool inside = false;
    const std::size_t n = outline.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point2& a = outline[i];
        const Point2& b = outline[j];
        // An even-odd count of the edges crossed towards larger x, so the winding does not matter.
        // The strict comparison on both ends counts a vertex at the height of p once for a
        // boundary passing through it, and skips horizontal edges before the division by their
        // zero height difference.
        if ((p[1] < a[1]) != (p[1] < b[1]) && p[0] < a[0] + (b[0] - a[0]) * (p[1] - a[1]) / (b[1] - a[1])) {
            inside = !inside;
        }
    }
    return inside;
}

// Height along the up axis plays no part, so points on the sole and those above it are marked
// alike. A null mesh gives an empty mask.
PointMask maskInsideOutline(vtkPolyData* mesh, const FootFrame& frame, const Outline2& outline)
{
    const vtkIdType n = mesh ? mesh->GetNumberOfPoints() : 0;
    PointMask mask(static_cast<std::size_t>(n), 0);
    if (outline.size() < 3) {
        return mask;
    }
    Point2 lo = outline.front();
    Point2 hi = outline.front();
    for (const Point2& p : outline) {
        lo = {std::min(lo[0], p[0]), std::min(lo[1], p[1])};
        hi = {std::max(hi[0], p[0]), std::max(hi[1], p[1])};
    }
    for (vtkIdType i = 0; i < n; ++i) {
        double x[3];
        mesh->GetPoint(i, x);
        const Vec3 p{x[0], x[1], x[2]};
        const Point2 q{archForwardOf(frame, p), archMedialOf(frame, p)};
        // The bounding box rejects most far points cheaply before the walk over all edges.
        if (q[0] >= lo[0] && q[0] <= hi[0] && q[1] >= lo[1] && q[1] <= hi[1] && pointInPolygon(q, outline)) {
            mask[static_cast<std::size_t>(i)] = 1;
        }
    }
    return mask;
}

// The line runs upwards from 60 below the frame plane to top above it, so the first crossing is
// the lowest one and surface above top is not reached. The locator must not be null;
// surfacePointUnder checks that first.
std::optional<FootRayHit> castFootRay(vtkAbstractCellLocator* locator, const FootFrame& frame, const Point2& at,
                                      double top)
{
    const Vec3 base = archPlanePoint(frame, at);
    const Vec3 a = base - frame.up * 60.0;
    const Vec3 b = base + frame.up * top;
    double p0[3] = {a[0], a[1], a[2]};
    double p1[3] = {b[0], b[1], b[2]};
    double t = 0.0;
    double x[3];
    double pcoords[3];
    int subId = 0;
    vtkIdType cellId = -1;
    vtkNew<vtkGenericCell> cell;
    if (!locator->IntersectWithLine(p0, p1, 1e-6, t, x, pcoords, subId, cellId, cell)) {
        return std::nullopt;
    }
    return FootRayHit{{x[0], x[1], x[2]}, static_cast<long long>(cellId)};
}

std::optional<Vec3> surfacePointUnder(vtkAbstractCellLocator* locator, const FootFrame& frame, const Point2& at,
                                      double top)
{
    if (!locator || !locator->GetDataSet()) {
        return std::nullopt;
    }
    if (const auto hit = castFootRay(locator, frame, at, top)) {
        return hit->point;
    }
    // The position missed the surface, so the search moves towards the middle line at the same
    // forward coordinate. If that misses as well, the closest surface point has to do.
    const auto axis = castFootRay(locator, frame, {at[0], 0.0}, top);
    if (!axis) {
        return closestSurfacePoint(locator, archPlanePoint(frame, at));
    }
    double miss = at[1];
    double hitEnd = 0.0;
    Vec3 last = axis->point;
    // Bisection that keeps a hit at hitEnd and a miss at miss, with last belonging to hitEnd. From
    // 40 with the surface ending at 31, it tries 20 (hit), 30 (hit), 35 (miss), 32.5 (miss) and so
    // on; 24 halvings narrow 40 to about 0.000002.
    for (int i = 0; i < 24; ++i) {
        const double mid = 0.5 * (miss + hitEnd);
        if (const auto h = castFootRay(locator, frame, {at[0], mid}, top)) {
            hitEnd = mid;
            last = h->point;
        } else {
            miss = mid;
        }
    }
    return last;
}

std::vector<Vec3> suggestArchBoundary(vtkPolyData* mesh, vtkAbstractCellLocator* locator, const FootFrame& frame,
                                      const Outline2& outline, double amount, double blend)
{
    if (!mesh || !locator || outline.size() < 3) {
        return {};
    }
    const Outline2 smooth = sampleClosedCentripetalSpline(outline, 16);
    // The mask follows the smoothed curve, not the straight edges between the outline points, so
    // the profile is built from the region the spline encloses.
    const PointMask mask = maskInsideOutline(mesh, frame, smooth);
    const ArchProfile profile = buildArchProfile(mesh, frame, mask, amount, blend);
    std::vector<Vec3> points;
    points.reserve(outline.size());
    for (const Point2& p : outline) {
        const double top = profile.heightAt(p[0]) + profile.blendWidth;
        const std::optional<Vec3> hit = surfacePointUnder(locator, frame, p, top);
        // Falling back to the plane keeps one result per outline point, in the same order.
        points.push_back(hit ? *hit : archPlanePoint(frame, p));
    }
    return points;
}

} // namespace fendral::geometry::insoles
