/*
 * Gives surfaces point normals that face outwards, and lists cell edge lengths. Which side is
 * outward is settled by one sum over all points in normalsPointInward, so a surface is turned as a
 * whole or not at all. computePointNormals applies that test to a bare array, while the two copy
 * functions set up vtkPolyDataNormals differently and share outwardCopyOf, which turns cells and
 * normals together. normalsOverRadius goes the other way: it takes normals that already face the
 * right way and turns its own triangle list to match them before averaging.
 */
#include "geometry/helmet/SurfaceNormals.h"

#include "core/geometry/Vec3.h"
#include "geometry/surface/NeighbourhoodNormals.h"
#include "mesh/geom/PointNormals.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkDataSet.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkReverseSense.h>

#include <array>
#include <cmath>

namespace fendral::tools::helmet {

vtkSmartPointer<vtkFloatArray> computePointNormals(vtkPolyData* surface)
{
    const vtkSmartPointer<vtkFloatArray> normals = mesh::consistentPointNormals(surface);
    if (!normals) {
        return nullptr;
    }
    const vtkIdType count = normals->GetNumberOfTuples();
    auto unit = vtkSmartPointer<vtkFloatArray>::New();
    unit->SetNumberOfComponents(3);
    unit->SetNumberOfTuples(count);
    for (vtkIdType i = 0; i < count; ++i) {
        double n[3];
        normals->GetTuple(i, n);
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A normal shorter than 1e-12 becomes (0, 0, 0) instead of being divided by almost
        // nothing, and so adds nothing to the sum in normalsPointInward.
        const double scale = length > 1e-12 ? 1.0 / length : 0.0;
        unit->SetTuple3(i, n[0] * scale, n[1] * scale, n[2] * scale);
    }
    if (normalsPointInward(surface, unit)) {
        for (vtkIdType i = 0; i < count; ++i) {
            // GetPointer counts single floats, not tuples, so point i starts at 3 * i.
            float* n = unit->GetPointer(3 * i);
            n[0] = -n[0];
            n[1] = -n[1];
            n[2] = -n[2];
        }
    }
    return unit;
}

namespace {

// The filter's output as a copy of its own, reversed as a whole when its normals point inward.
vtkSmartPointer<vtkPolyData> outwardCopyOf(vtkPolyDataNormals* filter)
{
    filter->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    // The deep copy cuts the result loose from the filter, whose output belongs to its pipeline.
    result->DeepCopy(filter->GetOutput());
    if (normalsPointInward(result, result->GetPointData()->GetNormals())) {
        auto reverse = vtkSmartPointer<vtkReverseSense>::New();
        reverse->SetInputData(result);
        // Cells and normals are reversed together; turning one alone would leave the winding and
        // the normals facing opposite ways.
        reverse->ReverseCellsOn();
        reverse->ReverseNormalsOn();
        reverse->Update();
        auto reversed = vtkSmartPointer<vtkPolyData>::New();
        reversed->DeepCopy(reverse->GetOutput());
        result = reversed;
    }
    return result;
}

constexpr double kPatchNormalRadiusMm = 2.0;

// Each point's normal from the area normals of the triangles within about 2 mm of it, its
// ring normal where they cancel out. The slivers of a crown fan, crumpled by a scan's noise,
// give their corners ring normals in any direction, some into the head; the wide average's
// fold guard kept those against it, and the liner's crown was pushed into the head. Summed
// over a patch, the crumpled slivers' area normals leave the patch's own.
std::vector<core::Vec3> normalsOverPatches(const std::vector<core::Vec3>& points,
                                           const std::vector<std::array<vtkIdType, 3>>& triangles)
{
    // The ring normals are the starting values, so a point whose patch sum turns out too weak
    // below simply keeps its own.
    std::vector<core::Vec3> normals = geometry::surface::smoothedVertexNormals(points, triangles, nullptr);
    const double spacing = kPatchNormalRadiusMm / 2.0;
    geometry::surface::LatticeAverage lattice(geometry::surface::lowestCorner(points), spacing);
    for (const auto& t : triangles) {
        const core::Vec3& a = points[static_cast<std::size_t>(t[0])];
        const core::Vec3& b = points[static_cast<std::size_t>(t[1])];
        const core::Vec3& c = points[static_cast<std::size_t>(t[2])];
        // The cross product is twice the triangle's area normal, so a large triangle weighs more
        // than a sliver and one without area adds nothing. It is entered at the centroid: each
        // triangle counts once, not once per corner.
        lattice.add(0, (a + b + c) * (1.0 / 3.0), core::cross(b - a, c - a));
    }
    // The limit grows with the square of the spacing, as areas do: 0.001 at a spacing of 1 mm.
    // Sums at or below it are not normalised, since their direction would be little more than
    // rounding.
    const double weakest = 1e-3 * spacing * spacing;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const core::Vec3 sum = lattice.at(0, points[i]);
        if (core::length(sum) > weakest) {
            normals[i] = core::normalized(sum);
        }
    }
    return normals;
}

// Compares counts and not ids, so that the cells really are the same remains the caller's promise.
// The connectivity count tells apart polygons of different sizes: two triangles use 6 ids, two
// quads 8, though both are two polygons.
bool sameCellCounts(vtkPolyData* a, vtkPolyData* b)
{
    return a->GetNumberOfPoints() == b->GetNumberOfPoints() && a->GetNumberOfVerts() == b->GetNumberOfVerts() &&
           a->GetNumberOfLines() == b->GetNumberOfLines() && a->GetNumberOfPolys() == b->GetNumberOfPolys() &&
           a->GetNumberOfStrips() == b->GetNumberOfStrips() &&
           a->GetPolys()->GetNumberOfConnectivityIds() == b->GetPolys()->GetNumberOfConnectivityIds();
}

} // namespace

vtkSmartPointer<vtkPolyData> copyWithOutwardNormals(vtkPolyData* surface)
{
    if (!surface) {
        return nullptr;
    }
    auto filter = vtkSmartPointer<vtkPolyDataNormals>::New();
    filter->SetInputData(surface);
    filter->ConsistencyOn();
    // VTK's automatic orientation assumes a closed surface, so one with an open rim can still come
    // out facing inwards; outwardCopyOf checks for that afterwards.
    filter->AutoOrientNormalsOn();
    // Splitting would duplicate points along sharp edges. Without it the points keep their number
    // and ids, which sameCellCounts needs when the result later serves as a reference.
    filter->SplittingOff();
    return outwardCopyOf(filter);
}

vtkSmartPointer<vtkPolyData> copyWithOutwardNormalsLike(vtkPolyData* moved, vtkPolyData* reference)
{
    // Strips take the full route because the mesh put together below carries verts, lines and
    // polygons but no strips. A null moved surface also goes that way and comes back as null.
    if (!moved || !reference || !moved->GetPoints() || moved->GetNumberOfStrips() > 0 ||
        !sameCellCounts(moved, reference)) {
        return copyWithOutwardNormals(moved);
    }
    // The consistent order is a matter of the cells alone, so the reference's holds for the
    // moved points; only the normals are computed again.
    auto ordered = vtkSmartPointer<vtkPolyData>::New();
    // Points and cell arrays are shared with the inputs, not copied. That leaves the inputs
    // unchanged because the filter writes to its own output and outwardCopyOf returns a deep copy.
    ordered->SetPoints(moved->GetPoints());
    ordered->SetVerts(reference->GetVerts());
    ordered->SetLines(reference->GetLines());
    ordered->SetPolys(reference->GetPolys());
    // Point data comes from the moved surface; cell data of either input is not carried over.
    ordered->GetPointData()->PassData(moved->GetPointData());
    auto filter = vtkSmartPointer<vtkPolyDataNormals>::New();
    filter->SetInputData(ordered);
    filter->ConsistencyOff();
    filter->AutoOrientNormalsOff();
    filter->SplittingOff();
    return outwardCopyOf(filter);
}

// Neither pointer is checked: both must be non-null, and ringNormals needs three components and a
// tuple for each point, because it is read by raw offset.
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
            // Polygons are cut into a fan around their first corner: a quad 0, 1, 2, 3 gives (0,
            // 1, 2) and (0, 2, 3). Cells with fewer than three ids give nothing.
            for (vtkIdType k = 1; k + 1 < ids->GetNumberOfIds(); ++k) {
                triangles.push_back({ids->GetId(0), ids->GetId(k), ids->GetId(k + 1)});
            }
        }
    }
    // The cells may wind against the normals, which are turned outwards as a whole.
    double facing = 0.0;
    for (const auto& t : triangles) {
        const core::Vec3& a = points[static_cast<std::size_t>(t[0])];
        const core::Vec3 area =
            core::cross(points[static_cast<std::size_t>(t[1])] - a, points[static_cast<std::size_t>(t[2])] - a);
        // One corner's normal is enough here, as only the sign of the total matters. The area
        // vector's length lets large triangles outweigh small ones that happen to disagree.
        facing += core::dot(area, ring[static_cast<std::size_t>(t[0])]);
    }
    if (facing < 0.0) {
        for (auto& t : triangles) {
            // Swapping two corners negates the cross product, so normalsOverPatches and the wide
            // average both sum area normals that agree with ringNormals.
            std::swap(t[1], t[2]);
        }
    }
    const std::vector<core::Vec3> near = normalsOverPatches(points, triangles);
    const std::vector<core::Vec3> wide =
        geometry::surface::normalsOverNeighbourhood(points, triangles, near, radius, nullptr);
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetNumberOfComponents(3);
    normals->SetNumberOfTuples(count);
    for (vtkIdType i = 0; i < count; ++i) {
        // The test below tells a unit vector, whose squared length is 1, from a zero one; 0.5 lies
        // well clear of both.
        const std::size_t k = static_cast<std::size_t>(i);
        // A point no cell uses keeps its own normal.
        const core::Vec3& n = core::dot(wide[k], wide[k]) > 0.5 ? wide[k] : ring[k];
        normals->SetTuple3(i, n[0], n[1], n[2]);
    }
    return normals;
}

// On a dome or closed shape an outward normal mostly points away from the centre and adds a
// positive term: on a sphere of radius 5 each point adds 5, or -5 when turned inwards. Points
// count equally whatever their spacing, and a sum of exactly zero counts as outward.
bool normalsPointInward(vtkDataSet* surface, vtkDataArray* normals)
{
    if (!surface || !normals) {
        return false;
    }
    const vtkIdType count = surface->GetNumberOfPoints();
    if (count == 0 || normals->GetNumberOfTuples() != count) {
        return false;
    }
    double bounds[6];
    surface->GetBounds(bounds);
    const double centre[3] = {0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]),
                              0.5 * (bounds[4] + bounds[5])};
    double sum = 0.0;
    for (vtkIdType i = 0; i < count; ++i) {
        double p[3];
        double n[3];
        surface->GetPoint(i, p);
        normals->GetTuple(i, n);
        sum += (p[0] - centre[0]) * n[0] + (p[1] - centre[1]) * n[1] + (p[2] - centre[2]) * n[2];
    }
    return sum < 0.0;
}

std::vector<double> collectCellEdgeLengths(vtkDataSet* surface)
{
    std::vector<double> lengths;
    if (!surface) {
        return lengths;
    }
    auto ids = vtkSmartPointer<vtkIdList>::New();
    const vtkIdType cells = surface->GetNumberOfCells();
    for (vtkIdType c = 0; c < cells; ++c) {
        surface->GetCellPoints(c, ids);
        const vtkIdType n = ids->GetNumberOfIds();
        // The point list is walked as a closed ring. A cell without points never enters the loop,
        // so the modulo is not taken with zero.
        for (vtkIdType j = 0; j < n; ++j) {
            double a[3];
            double b[3];
            surface->GetPoint(ids->GetId(j), a);
            surface->GetPoint(ids->GetId((j + 1) % n), b);
            lengths.push_back(std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                                        (b[2] - a[2]) * (b[2] - a[2])));
        }
    }
    return lengths;
}

} // namespace fendral::tools::helmet
