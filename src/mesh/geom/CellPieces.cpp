#include "mesh/geom/CellPieces.h"

#include "mesh/holes/CellPointIteration.h"

#include <vtkCellArray.h>

#include <algorithm>
#include <numeric>

namespace fendral::mesh::geom {

namespace {

vtkIdType pieceRoot(std::vector<vtkIdType>& parent, vtkIdType x)
{
    while (parent[static_cast<std::size_t>(x)] != x) {
        parent[static_cast<std::size_t>(x)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
        x = parent[static_cast<std::size_t>(x)];
    }
    return x;
}

} // namespace

CellPieces cellPiecesThroughPoints(vtkCellArray* cells, vtkIdType pointCount)
{
    CellPieces result;
    if (!cells || pointCount <= 0) {
        return result;
    }
    std::vector<vtkIdType> parent(static_cast<std::size_t>(pointCount));
    std::iota(parent.begin(), parent.end(), vtkIdType{0});
    std::vector<vtkIdType> anchor;
    anchor.reserve(static_cast<std::size_t>(cells->GetNumberOfCells()));
    forEachCell(cells, [&](vtkIdType size, const vtkIdType* ids) {
        anchor.push_back(size > 0 ? ids[0] : -1);
        for (vtkIdType j = 1; j < size; ++j) {
            const vtkIdType a = pieceRoot(parent, ids[0]);
            const vtkIdType b = pieceRoot(parent, ids[j]);
            if (a != b) {
                parent[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
            }
        }
    });
    std::vector<vtkIdType> pieceOfRoot(static_cast<std::size_t>(pointCount), -1);
    result.pieceOfCell.assign(anchor.size(), -1);
    for (std::size_t cell = 0; cell < anchor.size(); ++cell) {
        if (anchor[cell] < 0) {
            continue;
        }
        const auto root = static_cast<std::size_t>(pieceRoot(parent, anchor[cell]));
        if (pieceOfRoot[root] < 0) {
            pieceOfRoot[root] = result.pieceCount++;
        }
        result.pieceOfCell[cell] = pieceOfRoot[root];
    }
    return result;
}

} // namespace fendral::mesh::geom
