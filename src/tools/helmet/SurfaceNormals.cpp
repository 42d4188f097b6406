/*
 * Computes outward unit normals, makes outward-wound copies of a surface and collects edge
 * lengths. The last word on orientation is normalsPointInward, which judges a surface as a whole;
 * the normals are then negated, while a copy has its cells and normals reversed together. Such a
 * whole reversal helps only when neighbouring cells already agree, so a consistent order comes
 * first, from the filter or from a reference surface.
 */
#include "tools/helmet/SurfaceNormals.h"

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
        // A normal this short has no usable direction and becomes a zero vector instead of
        // dividing by zero, so callers must expect zeros among the unit normals.
        const double scale = length > 1e-12 ? 1.0 / length : 0.0;
        unit->SetTuple3(i, n[0] * scale, n[1] * scale, n[2] * scale);
    }
    // The array is flipped as a whole and not point by point, because in a hollow a single outward
    // normal may rightly face the centre.
    if (normalsPointInward(surface, unit)) {
        for (vtkIdType i = 0; i < count; ++i) {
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
    result->DeepCopy(filter->GetOutput());
    if (normalsPointInward(result, result->GetPointData()->GetNormals())) {
        auto reverse = vtkSmartPointer<vtkReverseSense>::New();
        reverse->SetInputData(result);
        // Cells and normals turn together; reversing one alone would leave the winding
        // contradicting the stored normals.
        reverse->ReverseCellsOn();
        reverse->ReverseNormalsOn();
        reverse->Update();
        auto reversed = vtkSmartPointer<vtkPolyData>::New();
        reversed->DeepCopy(reverse->GetOutput());
        result = reversed;
    }
    return result;
}

// Equal counts do not prove equal cells, so the caller must pass surfaces that come from the same
// mesh.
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
    // Automatic orientation is meant for closed surfaces; for an open scan the check in
    // outwardCopyOf settles the direction.
    filter->AutoOrientNormalsOn();
    // Splitting would duplicate points along sharp edges. Without it point ids stay those of the
    // input, so arrays per point still line up.
    filter->SplittingOff();
    return outwardCopyOf(filter);
}

vtkSmartPointer<vtkPolyData> copyWithOutwardNormalsLike(vtkPolyData* moved, vtkPolyData* reference)
{
    // The shortcut needs a reference with matching counts and no strips. Otherwise the full
    // ordering pass runs, which also gives null for a null surface.
    if (!moved || !reference || !moved->GetPoints() || moved->GetNumberOfStrips() > 0 ||
        !sameCellCounts(moved, reference)) {
        return copyWithOutwardNormals(moved);
    }
    // The consistent order is a matter of the cells alone, so the reference's holds for the
    // moved points; only the normals are computed again.
    auto ordered = vtkSmartPointer<vtkPolyData>::New();
    // The points are shared with the moved surface, which is fine because outwardCopyOf
    // deep-copies the result.
    ordered->SetPoints(moved->GetPoints());
    ordered->SetVerts(reference->GetVerts());
    ordered->SetLines(reference->GetLines());
    ordered->SetPolys(reference->GetPolys());
    // Point data comes from the moved surface and not from the reference; cell data is not carried
    // over on this path.
    ordered->GetPointData()->PassData(moved->GetPointData());
    auto filter = vtkSmartPointer<vtkPolyDataNormals>::New();
    filter->SetInputData(ordered);
    filter->ConsistencyOff();
    filter->AutoOrientNormalsOff();
    filter->SplittingOff();
    return outwardCopyOf(filter);
}

// Adds up, over all points, the offset from the box centre times the normal: a point 10 mm along x
// with normal (-1, 0, 0) adds -10. Far points weigh more, and only a negative total means inward.
// Missing or mismatched normals give false, so callers then reverse nothing.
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

// An edge is listed once for each cell that uses it, so a closed triangle mesh gives its edges
// twice and an open border counts once.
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
        for (vtkIdType j = 0; j < n; ++j) {
            double a[3];
            double b[3];
            surface->GetPoint(ids->GetId(j), a);
            // The remainder closes the outline: a triangle gives 0-1, 1-2 and 2-0. A two-point
            // line gives its length twice, a single vertex gives 0.
            surface->GetPoint(ids->GetId((j + 1) % n), b);
            lengths.push_back(std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                                        (b[2] - a[2]) * (b[2] - a[2])));
        }
    }
    return lengths;
}

} // namespace fendral::tools::helmet
