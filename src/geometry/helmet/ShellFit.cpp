/*
 * Measures the signed clearance between a head and an oriented shell, then condenses it into a fit
 * report. For each head point near the shell a ray runs outward from the shell's box centre; the
 * surface it meets decides the sign and the nearest shell point gives the distance. The parallel
 * pass fills one slot per head point, and the serial passes after it derive the minimum, the
 * median and the penetration figures from those slots. A slot still holding NaN was not measured
 * and stays out of the figures.
 */
#include "geometry/helmet/ShellFit.h"

#include "geometry/head/HeadSliceGeometry.h"
#include "geometry/helmet/FoamFit.h"
#include "geometry/helmet/ShellTopology.h"
#include "geometry/helmet/ShellTriangleGrid.h"
#include "mesh/repair/ParallelPasses.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace fendral::tools::helmet::validation {

namespace {

constexpr double kFitBoxMarginMm = 5.0;
// The ray starts this far inside the head point, so a shell surface the point touches or has just
// passed is still hit.
constexpr double kFitRayBackMm = 0.2;
constexpr double kFitRayReachMm = 30.0;
constexpr double kFitClosestSlackMm = 0.5;
constexpr double kFitNoiseBandMm = 0.15;
constexpr std::size_t kFitMinimumValues = 100;

} // namespace

HelmetFitReport analyzeShellFit(const OrientedShellMesh& oriented, vtkPolyData* head,
                                std::vector<double>& clearanceByPoint)
{
    HelmetFitReport report;
    vtkPolyData* mesh = oriented.mesh;
    if (!mesh || mesh->GetNumberOfCells() == 0 || !head || head->GetNumberOfPoints() == 0) {
        return report;
    }
    // The grid's cell numbers also index oriented.triangleNormals, so the mesh and its normals
    // must keep the same triangle order.
    ShellTriangleGrid grid(mesh);
    double box[6];
    mesh->GetBounds(box);
    const double centre[3] = {(box[0] + box[1]) / 2, (box[2] + box[3]) / 2, (box[4] + box[5]) / 2};
    const vtkIdType triangleCount = static_cast<vtkIdType>(oriented.triangleNormals.size());

    const vtkIdType headCount = head->GetNumberOfPoints();
    std::vector<std::array<double, 3>> headPoints(static_cast<std::size_t>(headCount));
    for (vtkIdType i = 0; i < headCount; ++i) {
        head->GetPoint(i, headPoints[static_cast<std::size_t>(i)].data());
    }
    // Each head point's clearance on its own (the grid answers any thread), then the figures
    // over them in point order, so the report does not depend on the thread count.
    std::vector<double> working(static_cast<std::size_t>(headCount), std::numeric_limits<double>::quiet_NaN());
    mesh::forBlocks(0, headCount, [&](vtkIdType first, vtkIdType last) {
        for (vtkIdType i = first; i < last; ++i) {
            const double* p = headPoints[static_cast<std::size_t>(i)].data();
            bool inBox = true;
            for (int axis = 0; axis < 3; ++axis) {
                inBox = inBox && p[axis] >= box[2 * axis] - kFitBoxMarginMm &&
                        p[axis] <= box[2 * axis + 1] + kFitBoxMarginMm;
            }
            if (!inBox) {
                continue;
            }
            const double r[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
            const double length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
            // A point at the box centre has no outward direction, and dividing by its length would
            // spoil the ray.
            if (length < 1e-9) {
                continue;
            }
            const double u[3] = {r[0] / length, r[1] / length, r[2] / length};
            const double a[3] = {p[0] - kFitRayBackMm * u[0], p[1] - kFitRayBackMm * u[1], p[2] - kFitRayBackMm * u[2]};
            const double b[3] = {p[0] + kFitRayReachMm * u[0], p[1] + kFitRayReachMm * u[1],
                                 p[2] + kFitRayReachMm * u[2]};
            ShellTriangleGrid::Hit hit;
            // No shell within reach along the ray leaves the slot at NaN, which is different from
            // a clearance of 0.
            if (!grid.firstHit(a, b, hit) || hit.cell < 0 || hit.cell >= triangleCount) {
                continue;
            }
            double h = std::sqrt((hit.point[0] - a[0]) * (hit.point[0] - a[0]) +
                                 (hit.point[1] - a[1]) * (hit.point[1] - a[1]) +
                                 (hit.point[2] - a[2]) * (hit.point[2] - a[2]));
            const auto& m = oriented.triangleNormals[static_cast<std::size_t>(hit.cell)];
            // Meeting a face whose outward normal runs along the ray means leaving the material,
            // so the point is in the wall. A hit closer than the 0.2 mm setback lies before the
            // point, which has therefore passed that surface. The sign is settled here because h
            // is overwritten below. Example: a point 1 mm into a 4 mm wall meets the outer face 3
            // mm ahead, and the closest search then finds the inner face, giving -1.
            const bool penetrating = u[0] * m[0] + u[1] * m[1] + u[2] * m[2] >= 0.0 || h < kFitRayBackMm;
            // The closest shell point within h + 0.5 of p: the hit itself lies within that
            // reach, so the closest point is no farther from p than the hit, which bounds the
            // search.
            const double hitDistance = std::sqrt((hit.point[0] - p[0]) * (hit.point[0] - p[0]) +
                                                 (hit.point[1] - p[1]) * (hit.point[1] - p[1]) +
                                                 (hit.point[2] - p[2]) * (hit.point[2] - p[2]));
            ShellTriangleGrid::Closest closest;
            // The tiny widening keeps rounding from excluding the hit itself. If the search still
            // finds nothing, h remains the distance from the ray's start.
            if (grid.closestWithin(p, std::min(h + kFitClosestSlackMm, hitDistance * (1.0 + 1e-12) + 1e-12), closest)) {
                h = std::sqrt(closest.distance2);
            }
            working[static_cast<std::size_t>(i)] = penetrating ? -h : h;
        }
    });
    std::vector<double> measured;
    double smallest = 1e30;
    std::array<double, 3> smallestAt{0.0, 0.0, 0.0};
    for (vtkIdType i = 0; i < headCount; ++i) {
        const double clearance = working[static_cast<std::size_t>(i)];
        if (std::isnan(clearance)) {
            continue;
        }
        measured.push_back(clearance);
        if (clearance < smallest) {
            smallest = clearance;
            smallestAt = headPoints[static_cast<std::size_t>(i)];
        }
    }
    if (measured.size() < kFitMinimumValues) {
        return report;
    }
    // Assigned only past the minimum count, so the caller's vector never receives a field too
    // sparse to report on.
    clearanceByPoint = working;

    const std::vector<double> areas = vertexAreas(head);
    for (vtkIdType i = 0; i < headCount; ++i) {
        const double clearance = working[static_cast<std::size_t>(i)];
        // Written as a negated comparison so that NaN is skipped too. A clearance of -0.10 is
        // within the noise band, while -0.20 counts as 0.20 mm of penetration.
        if (!(clearance < -kFitNoiseBandMm)) {
            continue;
        }
        ++report.penetrationCount;
        report.maxPenetrationMm = std::max(report.maxPenetrationMm, -clearance);
        if (static_cast<std::size_t>(i) < areas.size()) {
            report.penetrationAreaMm2 += areas[static_cast<std::size_t>(i)];
        }
    }
    report.minClearanceMm = smallest;
    // Moving hands the values over, so measured must not be read after this line.
    report.medianClearanceMm = geometry::head::quantile(std::move(measured), 0.5);
    if (report.penetrationCount > 0) {
        HelmetFitIssue issue;
        issue.severity = 2;
        issue.code = "COLLISION";
        issue.message = "Kabuk kafaya giriyor (baskı) — basılamaz.";
        issue.value = report.maxPenetrationMm;
        // The deepest penetration is the smallest clearance with its sign turned, so this point
        // belongs to the value above.
        issue.position = smallestAt;
        report.issues.push_back(std::move(issue));
    }
    report.valid = true;
    return report;
}

} // namespace fendral::tools::helmet::validation
