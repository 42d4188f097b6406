/*
 * Cuts away the part of a surface that a lasso drawn on screen covers. Points are projected and
 * tested first, cells are then judged by the flags of their points, and the surviving cell ids
 * pass through a VTK selection that builds a new surface. The input surface is not edited.
 */
#include "geometry/measure/LassoSelection.h"

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkExtractSelection.h>
#include <vtkGeometryFilter.h>
#include <vtkIdTypeArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSelection.h>
#include <vtkSelectionNode.h>
#include <vtkUnstructuredGrid.h>

namespace fendral::geometry::measure {

bool insideLasso(const std::vector<DisplayPoint2>& lasso, double x, double y)
{
    bool inside = false;
    const std::size_t n = lasso.size();
    // j trails i by one and starts at the last vertex, which closes the polygon. An empty lasso
    // skips the loop and gives false.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = lasso[i][0];
        const double yi = lasso[i][1];
        const double xj = lasso[j][0];
        const double yj = lasso[j][1];
        // Counts edges crossed by a ray towards larger x. Treating a vertex level with y as not
        // above it counts a shared vertex consistently, and the first test also rules out yj == yi
        // before the division. For the square 0..10 and the point (5, 5), only the edge at x = 10
        // toggles, so the point is inside.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) {
            inside = !inside;
        }
    }
    return inside;
}

vtkSmartPointer<vtkPolyData> removeCellsInsideLasso(vtkPolyData* surface, const std::vector<DisplayPoint2>& lasso,
                                                    const WorldToDisplay& project)
{
    if (!surface || !surface->GetPoints() || surface->GetNumberOfPoints() == 0 || lasso.size() < 3 || !project) {
        return nullptr;
    }
    const vtkIdType pointCount = surface->GetNumberOfPoints();
    // One flag per point, so a point shared by several cells is projected once.
    std::vector<char> inside(static_cast<std::size_t>(pointCount), 0);
    for (vtkIdType i = 0; i < pointCount; ++i) {
        double p[3];
        surface->GetPoint(i, p);
        const DisplayPoint2 d = project(p);
        inside[static_cast<std::size_t>(i)] = insideLasso(lasso, d[0], d[1]) ? 1 : 0;
    }
    vtkNew<vtkIdTypeArray> kept;
    kept->SetNumberOfComponents(1);
    bool removedAny = false;
    vtkNew<vtkIdList> ids;
    for (vtkIdType cell = 0; cell < surface->GetNumberOfCells(); ++cell) {
        surface->GetCellPoints(cell, ids);
        bool remove = false;
        // Only corners are tested: a cell larger than the lasso, with its corners all outside,
        // stays.
        for (vtkIdType k = 0; k < ids->GetNumberOfIds() && !remove; ++k) {
            const vtkIdType id = ids->GetId(k);
            remove = id >= 0 && id < pointCount && inside[static_cast<std::size_t>(id)];
        }
        if (remove) {
            removedAny = true;
        } else {
            kept->InsertNextValue(cell);
        }
    }
    if (!removedAny) {
        return nullptr;
    }
    vtkNew<vtkSelectionNode> node;
    node->SetFieldType(vtkSelectionNode::CELL);
    node->SetContentType(vtkSelectionNode::INDICES);
    node->SetSelectionList(kept);
    vtkNew<vtkSelection> selection;
    selection->AddNode(node);
    vtkNew<vtkExtractSelection> extract;
    extract->SetInputData(0, surface);
    extract->SetInputData(1, selection);
    extract->Update();
    auto* grid = vtkUnstructuredGrid::SafeDownCast(extract->GetOutput());
    if (!grid) {
        return nullptr;
    }
    // Extraction yields an unstructured grid; this filter turns it back into polygon data.
    vtkNew<vtkGeometryFilter> geometry;
    geometry->SetInputData(grid);
    // Drops unused points and, by default, also merges coincident ones, so point ids do not carry
    // over from the input.
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputConnection(geometry->GetOutputPort());
    clean->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(clean->GetOutput());
    return result;
}

} // namespace fendral::geometry::measure
