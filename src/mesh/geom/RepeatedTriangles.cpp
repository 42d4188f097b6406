/*
 * Finds triangles that name the same three points as another and builds a surface without them.
 * repeatedTriangles sorts the triangles by their ordered corners so that copies become neighbours,
 * and withoutRepeatedTriangles uses the resulting flags, indexed by position in the polys array,
 * to copy the polygons while renumbering their cell data. Points, point data, vertices, lines and
 * strips are shared with the input rather than duplicated.
 */
#include "mesh/geom/RepeatedTriangles.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkAbstractArray.h>
#include <vtkCellData.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>

namespace fendral::mesh {

std::vector<char> repeatedTriangles(vtkCellArray* polys)
{
    if (polys == nullptr) {
        return {};
    }
    struct Keyed {
        std::array<vtkIdType, 3> corners;
        vtkIdType cell;
        // The cell id breaks ties, so the earliest copy leads its group and is the one that stays
        // unmarked.
        bool operator<(const Keyed& other) const
        {
            return corners != other.corners ? corners < other.corners : cell < other.cell;
        }
    };
    std::vector<Keyed> triangles;
    triangles.reserve(static_cast<std::size_t>(polys->GetNumberOfCells()));
    auto cells = vtk::TakeSmartPointer(polys->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCurrentCell(size, ids);
        if (size == 3) {
            // Ordering the corners removes winding and starting corner: (4, 9, 2) and (9, 4, 2)
            // both become (2, 4, 9).
            std::array<vtkIdType, 3> corners{ids[0], ids[1], ids[2]};
            std::sort(corners.begin(), corners.end());
            triangles.push_back({corners, cells->GetCurrentCellId()});
        }
    }
    std::sort(triangles.begin(), triangles.end());
    std::vector<char> repeated(static_cast<std::size_t>(polys->GetNumberOfCells()), 0);
    for (std::size_t i = 1; i < triangles.size(); ++i) {
        // Comparing with the predecessor is enough: copies in cells 3, 8 and 11 stand in that
        // order, so 8 and 11 are marked.
        if (triangles[i].corners == triangles[i - 1].corners) {
            repeated[static_cast<std::size_t>(triangles[i].cell)] = 1;
        }
    }
    return repeated;
}

vtkSmartPointer<vtkPolyData> withoutRepeatedTriangles(vtkPolyData* surface)
{
    if (surface == nullptr || surface->GetPolys() == nullptr) {
        return surface;
    }
    const std::vector<char> repeated = repeatedTriangles(surface->GetPolys());
    if (std::find(repeated.begin(), repeated.end(), 1) == repeated.end()) {
        // No copy is made here, so a caller that changes the result would change its input.
        return surface;
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(surface->GetPoints());
    result->GetPointData()->ShallowCopy(surface->GetPointData());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    vtkCellData* cellData = surface->GetCellData();
    vtkCellData* keptData = result->GetCellData();
    // Cell data that does not cover every cell is left behind rather than read past its end.
    bool carry = true;
    for (int a = 0; a < cellData->GetNumberOfArrays(); ++a) {
        // A single array of the wrong length drops the cell data of all of them.
        carry = carry && cellData->GetAbstractArray(a)->GetNumberOfTuples() == surface->GetNumberOfCells();
    }
    if (carry) {
        keptData->CopyAllocate(cellData, surface->GetNumberOfCells());
    }
    const auto copyCellData = [&](vtkIdType from, vtkIdType to) {
        if (carry) {
            keptData->CopyData(cellData, from, to);
        }
    };
    // Cell data runs over vertices, lines, polygons and strips in that order.
    const vtkIdType vertsAndLines = surface->GetNumberOfVerts() + surface->GetNumberOfLines();
    vtkIdType kept = 0;
    for (vtkIdType cell = 0; cell < vertsAndLines; ++cell) {
        copyCellData(cell, kept++);
    }
    auto cells = vtk::TakeSmartPointer(surface->GetPolys()->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        const vtkIdType id = cells->GetCurrentCellId();
        if (!repeated[static_cast<std::size_t>(id)]) {
            vtkIdType size = 0;
            const vtkIdType* ids = nullptr;
            cells->GetCurrentCell(size, ids);
            polys->InsertNextCell(size, ids);
            // Polys ids start at 0 while surface cell ids count vertices and lines first: with 2
            // vertices and 3 lines, polygon 4 has its data at 9.
            copyCellData(vertsAndLines + id, kept++);
        }
    }
    // The input's strips follow all its polygons, the dropped ones included, whereas kept has
    // moved on by the kept ones alone.
    const vtkIdType stripsFrom = vertsAndLines + surface->GetNumberOfPolys();
    for (vtkIdType strip = 0; strip < surface->GetNumberOfStrips(); ++strip) {
        copyCellData(stripsFrom + strip, kept++);
    }
    result->SetVerts(surface->GetVerts());
    result->SetLines(surface->GetLines());
    result->SetPolys(polys);
    result->SetStrips(surface->GetStrips());
    return result;
}

} // namespace fendral::mesh
