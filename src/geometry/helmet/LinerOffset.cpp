/*
 * Derives one offset distance per target point and moves the target along its normals twice,
 * giving the foam's contact surface and the shell's inner surface. Clearance, curvature cap and
 * scan floor are applied point by point, in that order, and the smoothed result feeds both
 * surfaces. Both moves share the same normals, so the surfaces differ only by the foam thickness.
 */
#include "geometry/helmet/LinerOffset.h"

#include "core/geometry/Vec3.h"
#include "geometry/surface/FloorKeepingSmoothing.h"
#include "geometry/helmet/OutwardDistance.h"
#include "geometry/helmet/SurfaceNormals.h"

#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fendral::tools::helmet {

namespace {

// Upper bound of the averaging radius for normals, which otherwise follows the largest offset.
constexpr double kWidestNormalRadiusMm = 10.0;
// Over this radius the offset distances are smoothed above themselves. The curvature cap and
// the scan floor are judged point by point on a scan's noise and jump between neighbours by
// millimetres; moved that much apart along normals that are not quite those of their
// triangles, the small triangles of a scan (the slivers of a crown fan) turned over.
constexpr double kDistanceSmoothingRadiusMm = 2.0;

} // namespace

LinerOffsetResult applyLinerContactFloor(vtkPolyData* target, const LinerOffsetParams& params, vtkPolyData* scan)
{
    LinerOffsetResult result;
    if (!target || target->GetNumberOfPoints() == 0) {
        return result;
    }
    auto* clearance = vtkFloatArray::SafeDownCast(target->GetPointData()->GetArray("helmetClearanceMm"));
    const vtkIdType count = target->GetNumberOfPoints();
    if (!clearance || clearance->GetNumberOfTuples() < count) {
        result.messages.emplace_back("helmetClearanceMm dizisi yok — ofset yapilamadi.");
        return result;
    }
    // A curvature array too short for the target counts as missing: the cap is skipped with a
    // message, but the offset still goes ahead.
    auto* k2 = vtkFloatArray::SafeDownCast(target->GetPointData()->GetArray("curvatureK2"));
    if (k2 && k2->GetNumberOfTuples() < count) {
        k2 = nullptr;
    }
    if (!k2) {
        result.messages.emplace_back("curvatureK2 yok — konkav klamp atlandi (yalniz global test guvence).");
    }
    vtkSmartPointer<vtkFloatArray> ringNormals = computePointNormals(target);
    if (!ringNormals || ringNormals->GetNumberOfTuples() != count) {
        result.messages.emplace_back("Normal hesabi basarisiz.");
        return result;
    }
    std::vector<double> scanDistances;
    // A null scan skips the floor silently, while a scan without points skips it with a message.
    if (scan) {
        if (scan->GetNumberOfPoints() == 0) {
            result.messages.emplace_back("Tarama bos — liner temas tabani uygulanamadi.");
        } else {
            scanDistances = outwardSignedDistances(target, scan);
            result.scanFloorUsed = true;
        }
    }

    std::vector<double> contact(static_cast<std::size_t>(count));
    std::vector<double> inner(static_cast<std::size_t>(count));
    for (vtkIdType i = 0; i < count; ++i) {
        // Example with minimum 1 and factor 0.8: clearance 6 at K2 = -0.25 is capped to 0.8 / 0.25
        // = 3.2. At K2 = -2 the cap of 0.4 is below the minimum, so the point ends at 1 and still
        // counts as clamped.
        const double c = std::max(static_cast<double>(clearance->GetValue(i)), params.minClearanceMm);
        double e = c;
        if (k2 && k2->GetValue(i) < 0.0f) {
            const double cap = params.concaveFactor / std::abs(static_cast<double>(k2->GetValue(i)));
            e = std::min(c, cap);
            if (c > e) {
                ++result.concaveClampedCount;
            }
        }
        double v = std::max(e, params.minClearanceMm);
        if (result.scanFloorUsed) {
            // Moving out by v adds about v to the point's signed distance from the scan, so this
            // is the least move that reaches the floor. A target point 4 mm inside the scan needs
            // 0.5 + 4 = 4.5. Being last, the scan floor overrides the curvature cap.
            const double floor = params.contactFloorMm - scanDistances[static_cast<std::size_t>(i)];
            if (floor > v) {
                v = floor;
                ++result.floorRaisedCount;
            }
        }
        contact[static_cast<std::size_t>(i)] = v;
    }
    std::vector<core::Vec3> points(static_cast<std::size_t>(count));
    for (vtkIdType i = 0; i < count; ++i) {
        target->GetPoint(i, points[static_cast<std::size_t>(i)].data());
    }
    // Never below a point's own distance, so the clearance floor and the scan floor still hold.
    contact = geometry::surface::smoothAboveFloor(points, contact, kDistanceSmoothingRadiusMm);
    // The foam is added after smoothing, so its thickness along the normal is the same at each
    // point.
    for (std::size_t i = 0; i < contact.size(); ++i) {
        inner[i] = contact[i] + params.foamThicknessMm;
    }
    // Larger moves need normals averaged more widely: a farthest move of 7 mm averages over 7 mm,
    // one of 14 mm over 10 mm. The early return for an empty target guarantees max_element a
    // value.
    const double farthest = *std::max_element(inner.begin(), inner.end());
    const vtkSmartPointer<vtkFloatArray> normals =
        normalsOverRadius(target, ringNormals, std::clamp(farthest, 1.0, kWidestNormalRadiusMm));
    result.contactSurface = offsetPointsAlongNormals(target, normals, contact);
    result.shellInnerSurface = offsetPointsAlongNormals(target, normals, inner);
    result.ok = result.contactSurface && result.shellInnerSurface;
    return result;
}

// Connectivity and point arrays come over unchanged with the deep copy, so arrays such as the
// clearance still describe the surface before the move.
vtkSmartPointer<vtkPolyData> offsetPointsAlongNormals(vtkPolyData* surface, vtkFloatArray* unitNormals,
                                                      const std::vector<double>& distances)
{
    if (!surface || !unitNormals || unitNormals->GetNumberOfComponents() != 3) {
        return nullptr;
    }
    const vtkIdType count = surface->GetNumberOfPoints();
    if (unitNormals->GetNumberOfTuples() < count || distances.size() < static_cast<std::size_t>(count)) {
        return nullptr;
    }
    auto moved = vtkSmartPointer<vtkPolyData>::New();
    moved->DeepCopy(surface);
    vtkPoints* points = moved->GetPoints();
    for (vtkIdType i = 0; i < count; ++i) {
        double p[3];
        points->GetPoint(i, p);
        // GetPointer takes a value index, hence three floats per point.
        const float* n = unitNormals->GetPointer(3 * i);
        const double d = distances[static_cast<std::size_t>(i)];
        points->SetPoint(i, p[0] + n[0] * d, p[1] + n[1] * d, p[2] + n[2] * d);
    }
    // SetPoint does not mark the points as changed, so without this call cached bounds could stay
    // stale.
    points->Modified();
    return moved;
}

} // namespace fendral::tools::helmet
