#include "tools/splint/PalmarDistanceField.h"

#include "geometry/crop/CutCellHelpers.h"
#include "tools/splint/PalmarAxis.h"
#include "tools/splint/SplintMeshMath.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkGenericCell.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataNormals.h>
#include <vtkSMPThreadLocalObject.h>
#include <vtkSMPTools.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools::splint {

namespace {

constexpr double kPi = 3.141592653589793;

} // namespace

double keepBandHalfWidth(double depth)
{
    return std::max(0.35 * depth, 1e-9);
}

double palmarKeepValue(double depth, double distance, double offset)
{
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
    vtkNew<vtkStaticCellLocator> locator;
    locator->SetDataSet(palmRegion);
    // Coarser bins than VTK's default of 10 cells: closest-point queries visit fewer of them
    // (measured at 1M triangles: 2.1 s with 10, 1.3-1.4 s with 25 to 100).
    locator->SetNumberOfCellsPerNode(32);
    locator->BuildLocator();
    const vtkIdType count = mesh->GetNumberOfPoints();
    std::vector<double> field(static_cast<std::size_t>(count), 0.0);
    // Most points lie on the region or a wall's thickness from it: a search within a few
    // mesh spacings answers them at once, the unbounded search only the rest. Both are exact.
    const double spacing = boundsDiagonalOf(palmRegion) /
                           std::sqrt(static_cast<double>(std::max<vtkIdType>(palmRegion->GetNumberOfPoints(), 1)));
    const double nearReach = 8.0 * spacing;
    vtkSMPThreadLocalObject<vtkGenericCell> cells;
    vtkSMPTools::For(0, count, [&](vtkIdType begin, vtkIdType end) {
        vtkGenericCell* cell = cells.Local();
        for (vtkIdType i = begin; i < end; ++i) {
            double p[3];
            mesh->GetPoint(i, p);
            double closest[3];
            vtkIdType cellId = -1;
            int subId = 0;
            int inside = 0;
            double distance2 = 0.0;
            if (!locator->FindClosestPointWithinRadius(p, nearReach, closest, cell, cellId, subId, distance2, inside)) {
                locator->FindClosestPoint(p, closest, cell, cellId, subId, distance2);
            }
            field[static_cast<std::size_t>(i)] = std::sqrt(distance2);
        }
    });
    return field;
}

} // namespace fendral::tools::splint
