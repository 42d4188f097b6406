/*
 * Rebuilds the polygon array without repeated neighbouring corners and keeps the polygons that
 * still have three corners. The points are copied whole, so the ids need no renumbering.
 */
#include "mesh/geom/CollapsedPolygons.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <vector>

namespace fendral::mesh {

vtkSmartPointer<vtkPolyData> withoutCollapsedPolygons(vtkPolyData* surface)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    vtkPoints* points = surface != nullptr ? surface->GetPoints() : nullptr;
    vtkCellArray* polys = surface != nullptr ? surface->GetPolys() : nullptr;
    if (points == nullptr || polys == nullptr) {
        return result;
    }
    auto keptPoints = vtkSmartPointer<vtkPoints>::New();
    keptPoints->DeepCopy(points);
    result->SetPoints(keptPoints);
    result->GetPointData()->DeepCopy(surface->GetPointData());
    vtkCellData* fromCells = surface->GetCellData();
    vtkCellData* toCells = result->GetCellData();
    // Sets up the output arrays that CopyData fills below.
    toCells->CopyAllocate(fromCells);
    // A polydata numbers its vertices and lines before its polygons.
    vtkIdType cellId = surface->GetNumberOfVerts() + surface->GetNumberOfLines() - 1;
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    std::vector<vtkIdType> cell;
    const vtkIdType* ids = nullptr;
    vtkIdType size = 0;
    for (polys->InitTraversal(); polys->GetNextCell(size, ids);) {
        // Advanced before any polygon is skipped, so that it stays the input's cell id and the
        // right cell data is copied.
        ++cellId;
        cell.clear();
        for (vtkIdType k = 0; k < size; ++k) {
            // Skips a corner equal to the one before it, and a last corner equal to the first:
            // (4,4,7,9,4) becomes (4,7,9), while (4,4,7) shrinks to (4,7) and is dropped.
            if (cell.empty() || (ids[k] != cell.back() && (k + 1 < size || ids[k] != cell.front()))) {
                cell.push_back(ids[k]);
            }
        }
        if (cell.size() < 3) {
            continue;
        }
        const vtkIdType keptId = cells->InsertNextCell(static_cast<vtkIdType>(cell.size()), cell.data());
        toCells->CopyData(fromCells, cellId, keptId);
    }
    result->SetPolys(cells);
    return result;
}

} // namespace fendral::mesh
