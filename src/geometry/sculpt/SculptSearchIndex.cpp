#include "geometry/sculpt/SculptSearchIndex.h"

#include "geometry/sculpt/SculptPointLocator.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>
#include <vtkStaticPointLocator.h>

#include <chrono>

namespace fendral::tools {

using geometry::sculpt::buildPointLocator;

namespace {

double indexBuildMsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

vtkSmartPointer<vtkPolyData> sculptIndexSnapshot(vtkPolyData* surface)
{
    auto snapshot = vtkSmartPointer<vtkPolyData>::New();
    if (!surface || !surface->GetPoints()) {
        return snapshot;
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->DeepCopy(surface->GetPoints());
    snapshot->SetPoints(points);
    if (surface->GetPolys()) {
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        polys->DeepCopy(surface->GetPolys());
        snapshot->SetPolys(polys);
    }
    return snapshot;
}

SculptSearchIndex buildSculptSearchIndex(vtkPolyData* surface, vtkIdType n)
{
    SculptSearchIndex index;
    if (!surface || n <= 0) {
        return index;
    }
    auto start = std::chrono::steady_clock::now();
    index.pointLocator = buildPointLocator(surface);
    index.pointMs = indexBuildMsSince(start);

    start = std::chrono::steady_clock::now();
    if (surface->GetNumberOfCells() > 0) {
        index.cellLocator = vtkSmartPointer<vtkStaticCellLocator>::New();
        index.cellLocator->SetDataSet(surface);
        // Set before the build: switched on afterwards (as the picking side does when it takes
        // the locator) it would date the locator after its build, and VTK would build it again
        // inside the first ray query, on the GUI thread, at the first dab of the next stroke.
        index.cellLocator->UseExistingSearchStructureOn();
        index.cellLocator->BuildLocator();
    }
    index.cellMs = indexBuildMsSince(start);

    start = std::chrono::steady_clock::now();
    index.topology = SculptSmoothingService::buildTopology(surface, n);
    index.topologyMs = indexBuildMsSince(start);
    return index;
}

} // namespace fendral::tools
