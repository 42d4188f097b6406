/*
 * Selects the patch of a mesh that faces a given direction, measures the straight-line distance
 * from each mesh point to such a patch, and turns a distance into a keep value between 0 and 1.
 * The region from extractPalmRegion can go straight into computePalmarDistance, whose values
 * palmarKeepValue then weighs against a depth. The steps share no state, so a new depth needs
 * neither the region nor the field again. A null region gives an empty field, so a failure travels
 * along the chain.
 */
#include "geometry/splint/PalmarDistanceField.h"

#include "geometry/crop/CutCellHelpers.h"
#include "geometry/splint/PalmarAxis.h"
#include "geometry/splint/SplintMeshMath.h"
#include "mesh/geom/SurfaceSignedDistance.h"
#include "mesh/repair/ParallelPasses.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataNormals.h>

#include <algorithm>
#include <cmath>

namespace fendral::geometry::splint {

namespace {

constexpr double kPi = 3.141592653589793;

} // namespace

double keepBandHalfWidth(double depth)
{
    // The floor keeps 2b above zero at depth 0, where palmarKeepValue divides by it. A depth of 20
    // gives 7.
    return std::max(0.35 * depth, 1e-9);
}

double palmarKeepValue(double depth, double distance, double offset)
{
    // The ramp is clamped before the offset is added, so an offset acts from 0 or 1 however far
    // away the point lies. With depth 20 and distance 100 the ramp is 0, not -5.2, and an offset
    // of 0.5 is enough to keep the point; at distance 23.5 the ramp is 0.25.
    const double b = keepBandHalfWidth(depth);
    return clamp01(clamp01((depth - distance) / (2.0 * b) + 0.5) + offset);
}

vtkSmartPointer<vtkPolyData> extractPalmRegion(vtkPolyData* mesh, const std::array<double, 3>& palmDirection,
                                               double maxAngleDeg)
{
    if (!mesh || mesh->GetNumberOfCells() == 0) {
        return nullptr;
    }
    vtkSmartPointer<vtkPolyData> oriented = withOrientedCellNormals(mesh);
    vtkDataArray* cellNormals = oriented ? oriented->GetCellData()->GetNormals() : nullptr;
    if (!cellNormals) {
        return nullptr;
    }
    // palmDirection must have unit length for its dot product with a normal to be a cosine. A
    // limit of 60 degrees gives 0.5; cosines fall as angles grow, hence the greater-than test.
    const double threshold = std::cos(maxAngleDeg * kPi / 180.0);
    geometry::crop::CellMask mask(static_cast<std::size_t>(oriented->GetNumberOfCells()), 0);
    bool any = false;
    for (vtkIdType cell = 0; cell < oriented->GetNumberOfCells(); ++cell) {
        double n[3];
        cellNormals->GetTuple(cell, n);
        if (n[0] * palmDirection[0] + n[1] * palmDirection[1] + n[2] * palmDirection[2] > threshold) {
            mask[static_cast<std::size_t>(cell)] = 1;
            any = true;
        }
    }
    if (!any) {
        return nullptr;
    }
    vtkSmartPointer<vtkCellArray> polys;
    std::vector<vtkIdType> sourceIds;
    geometry::crop::selectMarkedPolys(oriented, mask, polys, sourceIds);
    if (!polys || polys->GetNumberOfCells() == 0) {
        return nullptr;
    }
    vtkSmartPointer<vtkPolyData> marked = geometry::crop::buildPolyDataFromPolys(oriented, polys, sourceIds);
    vtkNew<vtkPolyDataConnectivityFilter> connectivity;
    connectivity->SetInputData(marked);
    // Cells are joined through shared point ids, so patches that meet at a single point count as
    // one region.
    connectivity->SetExtractionModeToLargestRegion();
    connectivity->Update();
    vtkPolyData* largest = connectivity->GetOutput();
    if (!largest || largest->GetNumberOfCells() == 0) {
        return nullptr;
    }
    auto region = vtkSmartPointer<vtkPolyData>::New();
    region->DeepCopy(largest);
    return region;
}

vtkSmartPointer<vtkImplicitPolyDataDistance> makeDistanceFunction(vtkPolyData* surface)
{
    auto function = vtkSmartPointer<vtkImplicitPolyDataDistance>::New();
    if (!surface) {
        return function;
    }
    if (surface->NeedToBuildCells()) {
        surface->BuildCells();
    }
    // Built here, once, at the origin, so evaluations only query. No SMP scope of VTK's is
    // set around it: a scope changes the process-wide thread pool, and two workers setting
    // and restoring it at once left every later parallel loop on one thread.
    function->SetInput(surface);
    function->EvaluateFunction(0.0, 0.0, 0.0);
    return function;
}

std::vector<double> computePalmarDistance(vtkPolyData* mesh, vtkPolyData* palmRegion)
{
    if (!mesh || !palmRegion || palmRegion->GetNumberOfCells() == 0) {
        return {};
    }
    const mesh::geom::SurfaceSignedDistance distance(palmRegion);
    if (distance.isEmpty()) {
        return {}; // no triangle with an area
    }
    const vtkIdType count = mesh->GetNumberOfPoints();
    std::vector<double> field(static_cast<std::size_t>(count), 0.0);
    // Blocks write disjoint slots of the field, so they need no lock.
    mesh::forBlocks(0, count, [&](vtkIdType begin, vtkIdType end) {
        // Neighbouring ids mostly lie side by side: the last nearest triangle bounds the next
        // search from its start (the answer does not depend on it).
        vtkIdType nearTriangle = -1;
        for (vtkIdType i = begin; i < end; ++i) {
            double p[3];
            mesh->GetPoint(i, p);
            double closest[3];
            if (distance.closestPoint(p, closest, nearTriangle)) {
                field[static_cast<std::size_t>(i)] = std::sqrt(vtkMath::Distance2BetweenPoints(p, closest));
            }
        }
    });
    return field;
}

} // namespace fendral::geometry::splint
