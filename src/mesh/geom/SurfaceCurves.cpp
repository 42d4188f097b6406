/*
 * Shapes closed curves and lays them on a mesh. One routine spaces points evenly along a loop, one
 * smooths a loop while pulling it back to the surface, and one casts rays towards an axis at
 * heights given by a callback; the periodic interpolation can serve as such a height profile. The
 * two that need the mesh build a cell locator per call, and no state is kept between calls.
 */
#include "mesh/geom/SurfaceCurves.h"

#include <vtkGenericCell.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <cmath>

namespace fendral::mesh::geom {

namespace {

constexpr double kPi = 3.14159265358979323846;

vtkSmartPointer<vtkStaticCellLocator> buildLocator(vtkPolyData* mesh)
{
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    return locator;
}

} // namespace

Polyline resampleClosedPolyline(const Polyline& input, int count)
{
    Polyline points = input;
    if (points.size() >= 2) {
        const core::Vec3 d = points.back() - points.front();
        if (core::dot(d, d) < 1e-9) {
            points.pop_back();
        }
    }
    if (points.size() < 3 || count < 3) {
        return {};
    }
    const std::size_t n = points.size();
    std::vector<double> cumulative(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        // The modulo adds the closing edge from the last point to the first, so cumulative[n] is
        // the length of the whole loop.
        cumulative[i + 1] = cumulative[i] + core::distance(points[i], points[(i + 1) % n]);
    }
    const double perimeter = cumulative[n];
    if (perimeter < 1e-9) {
        return {};
    }
    Polyline result;
    result.reserve(static_cast<std::size_t>(count));
    std::size_t edge = 0;
    for (int j = 0; j < count; ++j) {
        const double target = perimeter * j / count;
        // Targets grow with j, so edge never moves back and the whole walk is linear. On a square
        // of side 1 with count 8, j = 3 gives target 1.5, which lies on edge 1 at t = 0.5.
        while (edge + 1 < n && cumulative[edge + 1] < target) {
            ++edge;
        }
        const double edgeLength = cumulative[edge + 1] - cumulative[edge];
        // The guard is for equal leading points, where the first target falls on an edge of length
        // 0.
        const double t = edgeLength > 0.0 ? (target - cumulative[edge]) / edgeLength : 0.0;
        const core::Vec3& a = points[edge];
        const core::Vec3& b = points[(edge + 1) % n];
        result.push_back(a + (b - a) * t);
    }
    return result;
}

Polyline snapPolylineToSurface(const Polyline& points, vtkPolyData* mesh, int passes, double blend)
{
    if (!mesh || mesh->GetNumberOfCells() == 0 || passes <= 0 || points.size() <= 3) {
        return points;
    }
    blend = std::clamp(blend, 0.0, 1.0);
    auto locator = buildLocator(mesh);
    auto cell = vtkSmartPointer<vtkGenericCell>::New();
    Polyline curve = points;
    const std::size_t open = curve.size() - 1;
    // Each pass writes to a separate buffer, so a point is blended from its neighbours' positions
    // of the pass before, not from ones already moved in this pass.
    Polyline next(open);
    for (int pass = 0; pass < passes; ++pass) {
        for (std::size_t i = 0; i < open; ++i) {
            const core::Vec3& prev = curve[(i + open - 1) % open];
            const core::Vec3& after = curve[(i + 1) % open];
            const core::Vec3 mean = (prev + after) * 0.5;
            core::Vec3 blended = curve[i] * (1.0 - blend) + mean * blend;
            double closest[3];
            vtkIdType cellId = -1;
            int subId = 0;
            double dist2 = 0.0;
            locator->FindClosestPoint(blended.data(), closest, cell, cellId, subId, dist2);
            if (cellId >= 0) {
                blended = {closest[0], closest[1], closest[2]};
            }
            next[i] = blended;
        }
        std::copy(next.begin(), next.end(), curve.begin());
        curve[open] = curve[0];
    }
    return curve;
}

double wrapDegrees360(double angleDeg)
{
    // fmod keeps the sign: -30 stays -30 here and becomes 330 below.
    double wrapped = std::fmod(angleDeg, 360.0);
    if (wrapped < 0.0) {
        wrapped += 360.0;
    }
    // Adding 360 to a tiny negative remainder such as -1e-20 rounds to exactly 360, which must
    // come back as 0.
    return wrapped >= 360.0 ? 0.0 : wrapped;
}

double interpolatePeriodicProfile(double angleDeg, const std::vector<std::pair<double, double>>& profile)
{
    if (profile.empty()) {
        return 0.0;
    }
    const double a = wrapDegrees360(angleDeg);
    const std::size_t n = profile.size();
    // The pair at or before the angle; before the first pair the last one, shifted by -360.
    std::size_t lower = n - 1;
    double lowerAngle = profile.back().first - 360.0;
    for (std::size_t i = 0; i < n && profile[i].first <= a; ++i) {
        lower = i;
        lowerAngle = profile[i].first;
    }
    const bool beforeFirst = a < profile.front().first;
    const bool wraps = lower + 1 == n;
    // With pairs (10, 1) and (350, 3), angle 0 lies between -10 and 10 and gives 2; angle 355 lies
    // between 350 and 370 and gives 2.5. A single pair gives its own value everywhere.
    const double upperAngle = wraps ? profile.front().first + (beforeFirst ? 0.0 : 360.0) : profile[lower + 1].first;
    const double upperValue = wraps ? profile.front().second : profile[lower + 1].second;
    const double span = upperAngle - lowerAngle;
    const double t = span > 1e-12 ? (a - lowerAngle) / span : 0.0;
    return profile[lower].second + (upperValue - profile[lower].second) * t;
}

Polyline projectCurveOnSurface(vtkPolyData* mesh, const AxisFrame& frame, double centreSide, double centreFront,
                               const std::function<double(double)>& heightAt, const CurveProjectionSettings& settings)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0 || !heightAt) {
        return {};
    }
    // The lower limit caps a curve at 1440 points before closing.
    const double step = std::max(settings.angleStep, 0.25);
    double bounds[6];
    mesh->GetBounds(bounds);
    const double diagonal = std::sqrt((bounds[1] - bounds[0]) * (bounds[1] - bounds[0]) +
                                      (bounds[3] - bounds[2]) * (bounds[3] - bounds[2]) +
                                      (bounds[5] - bounds[4]) * (bounds[5] - bounds[4]));
    const double reach = 0.5 * diagonal * settings.rayLengthFactor;
    auto locator = buildLocator(mesh);
    auto cell = vtkSmartPointer<vtkGenericCell>::New();
    const core::Vec3 axisBase = frame.origin + frame.side * centreSide + frame.front * centreFront;

    Polyline curve;
    double rememberedDistance = 0.4 * reach;
    // The small subtraction stops a quotient rounded just above a whole number from adding a
    // point. A step of 7 gives 52 points, the last at 357 degrees.
    const int count = static_cast<int>(std::ceil(360.0 / step - 1e-9));
    curve.reserve(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i < count; ++i) {
        const double azimuth = i * step;
        if (azimuth >= 360.0) {
            break;
        }
        const double radians = azimuth * kPi / 180.0;
        const core::Vec3 direction = frame.side * std::sin(radians) + frame.front * std::cos(radians);
        core::Vec3 inner = axisBase + frame.up * heightAt(azimuth);
        core::Vec3 outer = inner + direction * reach;
        double t = 0.0;
        double hit[3];
        double pcoords[3];
        int subId = 0;
        vtkIdType cellId = -1;
        // The ray starts outside, so the hit nearest its start is the outermost surface rather
        // than an inner wall. A reach of 0, as for a mesh shrunk to one point, leaves no ray to
        // cast.
        if (reach > 0.0 &&
            locator->IntersectWithLine(outer.data(), inner.data(), 1e-6, t, hit, pcoords, subId, cellId, cell)) {
            const core::Vec3 point{hit[0], hit[1], hit[2]};
            const core::Vec3 offset = point - inner;
            // Removing the part along up leaves the horizontal distance; max keeps rounding from
            // giving sqrt a negative value.
            rememberedDistance =
                std::sqrt(std::max(core::dot(offset, offset) - std::pow(core::dot(offset, frame.up), 2), 0.0));
            curve.push_back(point);
        } else {
            curve.push_back(inner + direction * rememberedDistance);
        }
    }
    if (settings.closeLoop && !curve.empty()) {
        curve.push_back(curve.front());
    }
    return curve;
}

} // namespace fendral::mesh::geom
