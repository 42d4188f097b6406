/*
 * Copies a chosen subset of a mesh's cells into a polydata with points of its own. One pass over
 * the ids does most of the work: points get new ids on first use, each cell goes into the array of
 * its kind, and its source id is kept beside it. The cell data has to wait for a second pass,
 * because the output's cell numbers are known only once all four arrays are full.
 */
#include "geometry/region/RegionCellSurface.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCellType.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <unordered_map>

namespace fendral::geometry::region {

vtkSmartPointer<vtkPolyData> extractCellSurface(vtkPolyData* mesh, const std::vector<vtkIdType>& cells)
{
    if (!mesh) {
        return nullptr;
    }
    const vtkIdType cellCount = mesh->GetNumberOfCells();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    // The new points take the source's data type; vtkPoints holds floats by default, which would
    // round the coordinates of a double mesh.
    points->SetDataType(mesh->GetPoints() ? mesh->GetPoints()->GetDataType() : VTK_DOUBLE);
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto strips = vtkSmartPointer<vtkCellArray>::New();
    out->GetPointData()->CopyAllocate(mesh->GetPointData());
    out->GetCellData()->CopyAllocate(mesh->GetCellData());

    // The output's cells go into four arrays by kind, and VTK numbers a polydata's cells
    // verts first, then lines, polys and strips: the cell data is copied in that order below.
    std::vector<vtkIdType> kept[4];
    // From source point id to output point id. A point shared by several cells is found here
    // again, so neighbouring cells stay joined in the output.
    std::unordered_map<vtkIdType, vtkIdType> renumbered;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    auto mapped = vtkSmartPointer<vtkIdList>::New();
    // An id listed twice gives two output cells over the same points.
    for (vtkIdType cell : cells) {
        if (cell < 0 || cell >= cellCount) {
            continue;
        }
        const int type = mesh->GetCellType(cell);
        if (type == VTK_EMPTY_CELL) {
            continue;
        }
        mesh->GetCellPoints(cell, ids);
        mapped->SetNumberOfIds(ids->GetNumberOfIds());
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            const vtkIdType source = ids->GetId(k);
            // The id offered is the number of points so far. Cells (7, 9, 4) and (9, 4, 12) give 7
            // -> 0, 9 -> 1, 4 -> 2, then reuse 1 and 2 and add 12 -> 3.
            auto [it, inserted] = renumbered.emplace(source, points->GetNumberOfPoints());
            if (inserted) {
                points->InsertNextPoint(mesh->GetPoint(source));
                out->GetPointData()->CopyData(mesh->GetPointData(), source, it->second);
            }
            mapped->SetId(k, it->second);
        }
        int kind = 2;
        if (type == VTK_VERTEX || type == VTK_POLY_VERTEX) {
            kind = 0;
        } else if (type == VTK_LINE || type == VTK_POLY_LINE) {
            kind = 1;
        } else if (type == VTK_TRIANGLE_STRIP) {
            kind = 3;
        }
        vtkCellArray* target[4] = {verts, lines, polys, strips};
        target[kind]->InsertNextCell(mapped);
        kept[kind].push_back(cell);
    }
    if (renumbered.empty()) {
        return nullptr;
    }
    // Runs on across the four groups: with 2 lines and 3 polygons kept, the lines' data lands at 0
    // and 1 and the polygons' at 2 to 4.
    vtkIdType next = 0;
    for (const std::vector<vtkIdType>& group : kept) {
        for (vtkIdType cell : group) {
            out->GetCellData()->CopyData(mesh->GetCellData(), cell, next++);
        }
    }
    out->SetPoints(points);
    out->SetVerts(verts);
    out->SetLines(lines);
    out->SetPolys(polys);
    out->SetStrips(strips);
    out->Squeeze();
    return out;
}

} // namespace fendral::geometry::region
