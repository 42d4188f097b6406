/*
 * Moves the points of a target surface outward twice: to the liner's contact side, and farther by
 * the foam thickness to the shell's inner side. Each point's distance starts from its clearance,
 * is capped in hollows, held at a minimum and raised where the scan would come too close. Both
 * offsets use the same widely averaged normals, so matching points of the two results lie one foam
 * thickness apart. The scan and the curvature are optional, the clearance array is not.
 */
#include "tools/helmet/LinerOffset.h"

#include "core/geometry/Vec3.h"
#include "geometry/surface/NeighbourhoodNormals.h"
#include "tools/helmet/OutwardDistance.h"
#include "tools/helmet/SurfaceNormals.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace fendral::tools::helmet {

namespace {

constexpr double kWidestNormalRadiusMm = 10.0;

// The point normals averaged over `radius` around each point. The liner moves the target
// 10-20 mm out; along the raw normals of a scan with noise of a few tenths of a millimetre
// neighbouring points leave at angles that turn half the offset triangles over.
vtkSmartPointer<vtkFloatArray> normalsOverRadius(vtkPolyData* surface, vtkFloatArray* ringNormals, double radius)
{
    const vtkIdType count = surface->GetNumberOfPoints();
    std::vector<core::Vec3> points(static_cast<std::size_t>(count));
    std::vector<core::Vec3> ring(static_cast<std::size_t>(count));
    for (vtkIdType i = 0; i < count; ++i) {
        surface->GetPoint(i, points[static_cast<std::size_t>(i)].data());
        const float* n = ringNormals->GetPointer(3 * i);
        ring[static_cast<std::size_t>(i)] = {n[0], n[1], n[2]};
    }
    std::vector<std::array<vtkIdType, 3>> triangles;
    if (vtkCellArray* polys = surface->GetPolys()) {
        vtkNew<vtkIdList> ids;
        for (polys->InitTraversal(); polys->GetNextCell(ids);) {
            // Fans each polygon from its first point: a quad 0 1 2 3 gives 0 1 2 and 0 2 3, and a
            // cell of fewer than three points gives nothing.
            for (vtkIdType k = 1; k + 1 < ids->GetNumberOfIds(); ++k) {
                triangles.push_back({ids->GetId(0), ids->GetId(k), ids->GetId(k + 1)});
            }
        }
    }
    // The cells may wind against the normals, which are turned outwards as a whole.
    double facing = 0.0;
    // The cross product is left unnormalised, so each triangle weighs by its area and a few badly
    // turned slivers hardly sway the total.
    for (const auto& t : triangles) {
        const core::Vec3& a = points[static_cast<std::size_t>(t[0])];
        const core::Vec3 area =
            core::cross(points[static_cast<std::size_t>(t[1])] - a, points[static_cast<std::size_t>(t[2])] - a);
        facing += core::dot(area, ring[static_cast<std::size_t>(t[0])]);
    }
    // Flips all triangles or none, so the winding of neighbours relative to each other stays as
    // the mesh has it.
    if (facing < 0.0) {
        for (auto& t : triangles) {
            std::swap(t[1], t[2]);
        }
    }
    std::vector<core::Vec3> wide = geometry::surface::smoothedVertexNormals(points, triangles, nullptr);
    wide = geometry::surface::normalsOverNeighbourhood(points, triangles, wide, radius, nullptr);
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetNumberOfComponents(3);
    normals->SetNumberOfTuples(count);
    for (vtkIdType i = 0; i < count; ++i) {
        // The squared length compared with 0.5 tells a unit normal, at 1, from a zero one, at 0.
        const std::size_t k = static_cast<std::size_t>(i);
        // A point no cell uses keeps its own normal.
        const core::Vec3& n = core::dot(wide[k], wide[k]) > 0.5 ? wide[k] : ring[k];
        normals->SetTuple3(i, n[0], n[1], n[2]);
    }
    return normals;
}

} // namespace

LinerOffsetResult applyLinerContactFloor(vtkPolyData* target, const LinerOffsetParams& params, vtkPolyData* scan)
{
    LinerOffsetResult result;
    if (!target || target->GetNumberOfPoints() == 0) {
        return result;
    }
    // SafeDownCast gives null for another array type, so a clearance stored as doubles counts as
    // missing.
    auto* clearance = vtkFloatArray::SafeDownCast(target->GetPointData()->GetArray("helmetClearanceMm"));
    const vtkIdType count = target->GetNumberOfPoints();
    if (!clearance || clearance->GetNumberOfTuples() < count) {
        result.messages.emplace_back("helmetClearanceMm dizisi yok — ofset yapilamadi.");
        return result;
    }
    // Curvature that is absent or too short for the points only switches the concave cap off; the
    // offset still goes ahead.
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
    if (scan) {
        if (scan->GetNumberOfPoints() == 0) {
            result.messages.emplace_back("Tarama bos — liner temas tabani uygulanamadi.");
        } else {
            scanDistances = outwardSignedDistances(target, scan);
            // Also guards the indexing of scanDistances further down, so it is set only once the
            // distances exist.
            result.scanFloorUsed = true;
        }
    }

    std::vector<double> contact(static_cast<std::size_t>(count));
    std::vector<double> inner(static_cast<std::size_t>(count));
    for (vtkIdType i = 0; i < count; ++i) {
        const double c = std::max(static_cast<double>(clearance->GetValue(i)), params.minClearanceMm);
        double e = c;
        if (k2 && k2->GetValue(i) < 0.0f) {
            // 1/|k2| is the radius of the hollow, and normals leaving its wall meet at that
            // distance. With k2 = -0.2 the radius is 5 mm; a factor of 0.8 caps the offset at 4
            // mm, so a clearance of 8 becomes 4.
            const double cap = params.concaveFactor / std::abs(static_cast<double>(k2->GetValue(i)));
            e = std::min(c, cap);
            if (c > e) {
                ++result.concaveClampedCount;
            }
        }
        // The minimum is applied again because the cap can fall below it: k2 = -1 and a factor of
        // 0.8 give 0.8 mm, which a minimum of 2 lifts back to 2.
        double v = std::max(e, params.minClearanceMm);
        if (result.scanFloorUsed) {
            // A point inside the scan has a negative distance and needs the larger move: a floor
            // of 2 mm at distance -3 asks for 5 mm. This comes last, so the floor can exceed the
            // concave cap.
            const double floor = params.contactFloorMm - scanDistances[static_cast<std::size_t>(i)];
            if (floor > v) {
                v = floor;
                ++result.floorRaisedCount;
            }
        }
        contact[static_cast<std::size_t>(i)] = v;
        inner[static_cast<std::size_t>(i)] = v + params.foamThicknessMm;
    }
    // The empty target was turned away at the top, so there is an element to dereference.
    const double farthest = *std::max_element(inner.begin(), inner.end());
    // The averaging radius follows the largest offset within 1 to 10 mm: an offset of 6 averages
    // over 6 mm, one of 18 over 10 mm.
    const vtkSmartPointer<vtkFloatArray> normals =
        normalsOverRadius(target, ringNormals, std::clamp(farthest, 1.0, kWidestNormalRadiusMm));
    result.contactSurface = offsetPointsAlongNormals(target, normals, contact);
    result.shellInnerSurface = offsetPointsAlongNormals(target, normals, inner);
    result.ok = result.contactSurface && result.shellInnerSurface;
    return result;
}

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
    // A shallow copy would share the points, and the loop would then move the input surface too.
    moved->DeepCopy(surface);
    vtkPoints* points = moved->GetPoints();
    for (vtkIdType i = 0; i < count; ++i) {
        double p[3];
        points->GetPoint(i, p);
        const float* n = unitNormals->GetPointer(3 * i);
        const double d = distances[static_cast<std::size_t>(i)];
        points->SetPoint(i, p[0] + n[0] * d, p[1] + n[1] * d, p[2] + n[2] * d);
    }
    // SetPoint does not raise the modification time, so without this call cached bounds and
    // downstream filters could keep the old positions.
    points->Modified();
    return moved;
}

} // namespace fendral::tools::helmet
