/*
 * Turns a marker loop into a list of mesh cells by letting vtkSelectPolyData give every point a
 * signed distance to the loop and then averaging those distances over each cell.
 */
#include "tools/region/RegionCellSelection.h"

#include <vtkCell.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSelectPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkVersionMacros.h>

namespace fendral::tools {

std::vector<vtkIdType> selectCellsInsideLoop(vtkPolyData* mesh, vtkPoints* loop)
{
    std::vector<vtkIdType> inside;
    if (!mesh || !loop || mesh->GetNumberOfCells() == 0 || loop->GetNumberOfPoints() < 3) {
        return inside;
    }
    auto select = vtkSmartPointer<vtkSelectPolyData>::New();
    select->SetInputData(mesh);
    select->SetLoop(loop);
    // With scalars on, the filter keeps the surface whole and attaches the distances to its points
    // instead of cutting cells away, so the loop below can walk all cells.
    select->GenerateSelectionScalarsOn();
    select->SetSelectionModeToSmallestRegion();
#if VTK_MAJOR_VERSION > 9 || (VTK_MAJOR_VERSION == 9 && VTK_MINOR_VERSION >= 2)
    select->SetEdgeSearchModeToDijkstra();
#endif
    select->InsideOutOff();
    select->Update();

    vtkPolyData* output = select->GetOutput();
    vtkDataArray* scalars = output ? output->GetPointData()->GetScalars() : nullptr;
    if (!scalars) {
        return inside;
    }
    auto cellPoints = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType cell = 0; cell < output->GetNumberOfCells(); ++cell) {
        output->GetCellPoints(cell, cellPoints);
        const vtkIdType count = cellPoints->GetNumberOfIds();
        // A cell without points has no mean; skipping it keeps the division below from dividing by
        // zero.
        if (count == 0) {
            continue;
        }
        double sum = 0.0;
        for (vtkIdType k = 0; k < count; ++k) {
            sum += scalars->GetComponent(cellPoints->GetId(k), 0);
        }
        // Distances of -2, -1 and 1 average about -0.67, so that cell counts as inside although it
        // straddles the loop; -1, 0 and 1 average 0 and stay out.
        if (sum / static_cast<double>(count) < 0.0) {
            inside.push_back(cell);
        }
    }
    return inside;
}

} // namespace fendral::tools
