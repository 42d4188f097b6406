/*
 * Builds reduced polygon meshes for the cut code: cells picked by a mask, meshes without unused
 * points, and pieces that share no point. Cell arrays travel with a parallel list of the ids their
 * cells came from, so that buildPolyDataFromPolys can bring the cell data along before
 * removeUnusedPoints renumbers the points. splitIntoConnectedPieces runs that chain once per
 * piece. PolygonAdjacency answers edge questions from a table its constructor fills once. Cell ids
 * count polygons in the order of the polygon array, so they equal a polydata's own cell ids when
 * no verts or lines come before the polygons.
 */
#include "geometry/crop/CutCellHelpers.h"

#include "mesh/geom/CellPieces.h"
#include "mesh/repair/ParallelPasses.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangle.h>

#include <numeric>

namespace fendral::geometry::crop {

void selectMarkedPolys(vtkPolyData* mesh, const CellMask& mask, vtkSmartPointer<vtkCellArray>& out,
                       std::vector<vtkIdType>& sourceIds)
{
    out = vtkSmartPointer<vtkCellArray>::New();
    sourceIds.clear();
    if (!mesh || !mesh->GetPolys()) {
        return;
    }
    // A private iterator leaves the cell array's own traversal position alone; NewIterator hands
    // over a reference, which TakeSmartPointer adopts without adding another.
    auto cells = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    vtkIdType cellId = 0;
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell(), ++cellId) {
        // Cells beyond the end of a short mask count as unmarked. The id advances in the loop
        // header, so skipped cells keep later ids aligned with the mesh.
        if (static_cast<std::size_t>(cellId) >= mask.size() || !mask[static_cast<std::size_t>(cellId)]) {
            continue;
        }
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCurrentCell(size, ids);
        if (size > 2) {
            out->InsertNextCell(size, ids);
            sourceIds.push_back(cellId);
        }
    }
}

vtkSmartPointer<vtkPolyData> buildPolyDataFromPolys(vtkPolyData* source, vtkCellArray* polys,
                                                    const std::vector<vtkIdType>& sourceIds)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    if (!source) {
        return result;
    }
    result->SetPoints(source->GetPoints());
    result->GetPointData()->PassData(source->GetPointData());
    result->SetPolys(polys ? polys : vtkSmartPointer<vtkCellArray>::New().Get());
    vtkCellData* in = source->GetCellData();
    vtkCellData* out = result->GetCellData();
    out->CopyAllocate(in, static_cast<vtkIdType>(sourceIds.size()));
    // New cell i takes row sourceIds[i]: with ids {2, 5}, new cell 0 gets the data of cell 2 and
    // new cell 1 that of cell 5. The ids must therefore run parallel to the cells in polys.
    for (std::size_t i = 0; i < sourceIds.size(); ++i) {
        out->CopyData(in, sourceIds[i], static_cast<vtkIdType>(i));
    }
    return result;
}

vtkSmartPointer<vtkPolyData> removeUnusedPoints(vtkPolyData* mesh)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    if (!mesh || !mesh->GetPoints()) {
        return result;
    }
    const vtkIdType pointCount = mesh->GetNumberOfPoints();
    // New point ids are handed out at first use, with -1 for a point not met yet. Polygons (7, 3,
    // 9) and (3, 7, 4) become (0, 1, 2) and (1, 0, 3), and usedOld ends as {7, 3, 9, 4}.
    std::vector<vtkIdType> newId(static_cast<std::size_t>(pointCount), -1);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType used = 0;
    std::vector<vtkIdType> usedOld;
    std::vector<vtkIdType> mapped;
    if (mesh->GetPolys()) {
        auto cells = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
        for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
            vtkIdType size = 0;
            const vtkIdType* ids = nullptr;
            cells->GetCurrentCell(size, ids);
            mapped.resize(static_cast<std::size_t>(size));
            for (vtkIdType j = 0; j < size; ++j) {
                vtkIdType& slot = newId[static_cast<std::size_t>(ids[j])];
                if (slot < 0) {
                    slot = used++;
                    usedOld.push_back(ids[j]);
                }
                mapped[static_cast<std::size_t>(j)] = slot;
            }
            polys->InsertNextCell(size, mapped.data());
        }
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    // New vtkPoints store floats by default, so without this line double coordinates would be
    // rounded.
    points->SetDataType(mesh->GetPoints()->GetDataType());
    points->SetNumberOfPoints(used);
    vtkPointData* inData = mesh->GetPointData();
    vtkPointData* outData = result->GetPointData();
    outData->CopyAllocate(inData, used);
    for (vtkIdType i = 0; i < used; ++i) {
        const vtkIdType old = usedOld[static_cast<std::size_t>(i)];
        points->SetPoint(i, mesh->GetPoint(old));
        outData->CopyData(inData, old, i);
    }
    result->SetPoints(points);
    result->SetPolys(polys);
    const vtkIdType polyCount = polys->GetNumberOfCells();
    vtkCellData* inCells = mesh->GetCellData();
    // Polygons are copied one for one, so the rows still fit when the mesh holds nothing but
    // polygons. With verts, lines or strips the counts differ and the cell data is left out.
    if (inCells->GetNumberOfArrays() > 0 && mesh->GetNumberOfCells() == polyCount) {
        result->GetCellData()->PassData(inCells);
    }
    return result;
}

PolygonAdjacency::PolygonAdjacency(vtkPolyData* mesh)
    : incidence_(fendral::mesh::buildPointCellIncidence(mesh))
{
    const vtkIdType cellCount = incidence_.cellCount();
    edgeNeighbour_.assign(incidence_.cellPoints.size(), kNoNeighbour);
    // A block writes the slots of its own cells alone, so blocks can run side by side without
    // locks.
    mesh::forBlocks(0, cellCount, [this](vtkIdType begin, vtkIdType end) {
        for (vtkIdType cell = begin; cell < end; ++cell) {
            const vtkIdType first = incidence_.cellStart[static_cast<std::size_t>(cell)];
            for (vtkIdType j = 0; j < cellSize(cell); ++j) {
                vtkIdType found = kNoNeighbour;
                // The first cell found is stored by id and a second one turns the slot into
                // kSeveralNeighbours, where it stays: no other cell gives -1, cell 4 alone gives
                // 4, cells 4 and 9 give -2.
                forEachCellOnEdge(
                    cell, j, [&found](vtkIdType other) { found = found == kNoNeighbour ? other : kSeveralNeighbours; });
                edgeNeighbour_[static_cast<std::size_t>(first + j)] = found;
            }
        }
    });
}

std::vector<vtkSmartPointer<vtkPolyData>> splitIntoConnectedPieces(vtkPolyData* mesh)
{
    std::vector<vtkSmartPointer<vtkPolyData>> pieces;
    if (!mesh || !mesh->GetPolys() || mesh->GetPolys()->GetNumberOfCells() == 0) {
        return pieces;
    }
    const mesh::geom::CellPieces found =
        mesh::geom::cellPiecesThroughPoints(mesh->GetPolys(), mesh->GetNumberOfPoints());
    const std::vector<vtkIdType>& regionOfCell = found.pieceOfCell;
    const vtkIdType regionCount = found.pieceCount;
    auto cells = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    std::vector<vtkSmartPointer<vtkCellArray>> regionPolys(static_cast<std::size_t>(regionCount));
    std::vector<std::vector<vtkIdType>> regionSourceIds(static_cast<std::size_t>(regionCount));
    for (auto& polys : regionPolys) {
        polys = vtkSmartPointer<vtkCellArray>::New();
    }
    vtkIdType cellId = 0;
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell(), ++cellId) {
        const vtkIdType region = regionOfCell[static_cast<std::size_t>(cellId)];
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCurrentCell(size, ids);
        // Skipping still advances cellId, which has to stay in step with regionOfCell. A piece
        // made up of such cells alone ends empty and is dropped below.
        if (region < 0 || size < 3) {
            continue;
        }
        regionPolys[static_cast<std::size_t>(region)]->InsertNextCell(size, ids);
        regionSourceIds[static_cast<std::size_t>(region)].push_back(cellId);
    }
    for (vtkIdType region = 0; region < regionCount; ++region) {
        const auto r = static_cast<std::size_t>(region);
        if (regionPolys[r]->GetNumberOfCells() == 0) {
            continue;
        }
        // The first call still shares all points of the mesh; the second reduces them to those of
        // this piece.
        auto shared = buildPolyDataFromPolys(mesh, regionPolys[r], regionSourceIds[r]);
        pieces.push_back(removeUnusedPoints(shared));
    }
    return pieces;
}

double polygonArea(vtkPolyData* mesh)
{
    if (!mesh || !mesh->GetPolys() || !mesh->GetPoints()) {
        return 0.0;
    }
    double area = 0.0;
    vtkPoints* points = mesh->GetPoints();
    auto cells = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCurrentCell(size, ids);
        double p0[3];
        double p1[3];
        double p2[3];
        if (size < 3) {
            continue;
        }
        points->GetPoint(ids[0], p0);
        // A polygon of n corners gives n - 2 triangles around corner 0: a quad is (0, 1, 2) and
        // (0, 2, 3). Triangle areas are unsigned, so the facing of a polygon does not matter.
        for (vtkIdType j = 2; j < size; ++j) {
            points->GetPoint(ids[j - 1], p1);
            points->GetPoint(ids[j], p2);
            area += vtkTriangle::TriangleArea(p0, p1, p2);
        }
    }
    return area;
}

} // namespace fendral::geometry::crop
