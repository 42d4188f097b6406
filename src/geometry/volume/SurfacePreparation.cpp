#include "geometry/volume/SurfacePreparation.h"

#include "geometry/volume/VtkFilterCancel.h"
#include "mesh/holes/CellPointIteration.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkIdTypeArray.h>
#include <vtkMergePoints.h>
#include <vtkPointData.h>
#include <vtkPointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fendral::geometry::volume {

vtkSmartPointer<vtkPolyData> compactUnusedPoints(vtkPolyData* surface)
{
    if (!surface) {
        return nullptr;
    }
    const vtkIdType n = surface->GetNumberOfPoints();
    std::vector<vtkIdType> newId(static_cast<std::size_t>(n), -1);
    std::vector<vtkIdType> order;
    order.reserve(static_cast<std::size_t>(n));
    mesh::forEachPolyDataCell(surface, [&](vtkIdType size, const vtkIdType* ids) {
        for (vtkIdType k = 0; k < size; ++k) {
            if (ids[k] >= 0 && ids[k] < n && newId[ids[k]] < 0) {
                newId[ids[k]] = static_cast<vtkIdType>(order.size());
                order.push_back(ids[k]);
            }
        }
    });
    bool identity = static_cast<vtkIdType>(order.size()) == n;
    for (std::size_t i = 0; identity && i < order.size(); ++i) {
        identity = order[i] == static_cast<vtkIdType>(i);
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    if (identity) {
        result->DeepCopy(surface);
        return result;
    }
    vtkPoints* oldPoints = surface->GetPoints();
    auto points = vtkSmartPointer<vtkPoints>::New();
    if (oldPoints) {
        points->SetDataType(oldPoints->GetDataType());
    }
    points->SetNumberOfPoints(static_cast<vtkIdType>(order.size()));
    vtkPointData* inPointData = surface->GetPointData();
    vtkPointData* outPointData = result->GetPointData();
    outPointData->CopyAllocate(inPointData, static_cast<vtkIdType>(order.size()));
    for (std::size_t i = 0; i < order.size(); ++i) {
        double p[3];
        oldPoints->GetPoint(order[i], p);
        points->SetPoint(static_cast<vtkIdType>(i), p);
        outPointData->CopyData(inPointData, order[i], static_cast<vtkIdType>(i));
    }
    result->SetPoints(points);
    const auto remapped = [&newId](vtkCellArray* cells) {
        auto copy = vtkSmartPointer<vtkCellArray>::New();
        if (!cells) {
            return copy;
        }
        copy->DeepCopy(cells);
        copy->Visit([&newId](auto& state) {
            auto* connectivity = state.GetConnectivity();
            const vtkIdType count = connectivity->GetNumberOfValues();
            for (vtkIdType i = 0; i < count; ++i) {
                const auto old = static_cast<vtkIdType>(connectivity->GetValue(i));
                connectivity->SetValue(i, newId[static_cast<std::size_t>(old)]);
            }
        });
        return copy;
    };
    result->SetVerts(remapped(surface->GetVerts()));
    result->SetLines(remapped(surface->GetLines()));
    result->SetPolys(remapped(surface->GetPolys()));
    result->SetStrips(remapped(surface->GetStrips()));
    result->GetCellData()->ShallowCopy(surface->GetCellData());
    return result;
}

vtkSmartPointer<vtkPointLocator> surfaceSizedPointLocator(vtkPolyData* mesh, bool exactMerge)
{
    // The cleaner's default locator has 50 bins a side; a scan's points lie on a surface, so
    // most of those bins stay empty and the rest hold hundreds of points each. Bins sized for
    // a few points of the surface keep each merge query short.
    double bounds[6];
    mesh->GetBounds(bounds);
    const double extent[3] = {bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]};
    const double boxArea = 2.0 * (extent[0] * extent[1] + extent[1] * extent[2] + extent[2] * extent[0]);
    const double points = static_cast<double>(std::max<vtkIdType>(mesh->GetNumberOfPoints(), 1));
    double bin = 2.0 * std::sqrt(boxArea / points);
    int divisions[3] = {1, 1, 1};
    for (int pass = 0; pass < 8 && bin > 0.0; ++pass) {
        for (int axis = 0; axis < 3; ++axis) {
            divisions[axis] = static_cast<int>(std::clamp(std::ceil(extent[axis] / bin), 1.0, 1000.0));
        }
        if (static_cast<double>(divisions[0]) * divisions[1] * divisions[2] <= 8e6) {
            break;
        }
        bin *= 1.5;
    }
    vtkSmartPointer<vtkPointLocator> locator;
    if (exactMerge) {
        locator = vtkSmartPointer<vtkMergePoints>::New();
    } else {
        locator = vtkSmartPointer<vtkPointLocator>::New();
    }
    locator->AutomaticOff();
    locator->SetDivisions(divisions);
    return locator;
}

vtkSmartPointer<vtkPolyData> mergeNearPoints(vtkPolyData* mesh, bool polysToLines, const std::atomic<bool>* cancel,
                                             const std::function<void(double)>& progress)
{
    if (!mesh) {
        return nullptr;
    }
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputData(mesh);
    clean->ToleranceIsAbsoluteOff();
    clean->SetTolerance(1e-6);
    clean->PointMergingOn();
    clean->SetConvertPolysToLines(polysToLines);
    clean->SetLocator(surfaceSizedPointLocator(mesh, false));
    abortWhenCancelled(clean, cancel);
    reportFilterProgress(clean, progress);
    clean->Update();
    auto merged = vtkSmartPointer<vtkPolyData>::New();
    merged->ShallowCopy(clean->GetOutput());
    return merged;
}

std::vector<mesh::geom::Edge> collectBoundaryEdges(vtkPolyData* mesh)
{
    return mesh::geom::boundaryEdges(mesh, false);
}

} // namespace fendral::geometry::volume
