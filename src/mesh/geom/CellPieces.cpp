/*
 * Finds the pieces in two passes. The first unites the points of each cell in a union-find and
 * notes one point per cell; the second turns the root of that point into a piece number. The two
 * public functions differ in their input checks and in how they walk the cells.
 */
#include "mesh/geom/CellPieces.h"

#include "core/geometry/UnionFind.h"
#include "mesh/holes/CellPointIteration.h"

#include <vtkCellArray.h>
#include <vtkPolyData.h>

namespace fendral::mesh::geom {

namespace {

// forEach(visit) calls visit(size, ids) once per cell, in cell order.
template <typename ForEachCell>
CellPieces piecesThroughPoints(vtkIdType cellCount, vtkIdType pointCount, ForEachCell&& forEach)
{
    CellPieces result;
    core::UnionFind<vtkIdType> pieces(static_cast<std::size_t>(pointCount));
    std::vector<vtkIdType> anchor;
    anchor.reserve(static_cast<std::size_t>(cellCount));
    forEach([&](vtkIdType size, const vtkIdType* ids) {
        // One point can stand for the whole cell, as the loop below unites the others with it; -1
        // marks a cell without points.
        anchor.push_back(size > 0 ? ids[0] : -1);
        for (vtkIdType j = 1; j < size; ++j) {
            pieces.unite(ids[0], ids[j]);
        }
    });
    // Numbering waits until every cell is united, because a late cell can join earlier pieces:
    // cells (0,1), (2,3), (1,2) all end in piece 0.
    std::vector<vtkIdType> pieceOfRoot(static_cast<std::size_t>(pointCount), -1);
    result.pieceOfCell.assign(anchor.size(), -1);
    for (std::size_t cell = 0; cell < anchor.size(); ++cell) {
        if (anchor[cell] < 0) {
            continue;
        }
        const auto root = static_cast<std::size_t>(pieces.find(anchor[cell]));
        // The first cell to reach a root numbers its piece.
        if (pieceOfRoot[root] < 0) {
            pieceOfRoot[root] = result.pieceCount++;
        }
        result.pieceOfCell[cell] = pieceOfRoot[root];
    }
    return result;
}

} // namespace

CellPieces cellPiecesThroughPoints(vtkCellArray* cells, vtkIdType pointCount)
{
    if (!cells || pointCount <= 0) {
        return {};
    }
    return piecesThroughPoints(cells->GetNumberOfCells(), pointCount,
                               [cells](auto&& visit) { forEachCell(cells, visit); });
}

CellPieces cellPiecesThroughPoints(vtkPolyData* mesh)
{
    if (!mesh || mesh->GetNumberOfPoints() <= 0) {
        return {};
    }
    return piecesThroughPoints(mesh->GetNumberOfCells(), mesh->GetNumberOfPoints(),
                               [mesh](auto&& visit) { forEachPolyDataCell(mesh, visit); });
}

} // namespace fendral::mesh::geom
