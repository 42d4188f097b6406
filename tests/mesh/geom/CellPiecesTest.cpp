#include "mesh/geom/CellPieces.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkNew.h>

#include <vector>

using namespace fendral::mesh::geom;

// Cells joined through a shared point are one piece, a pinch point included; pieces are
// numbered in the order of their lowest cell; a cell without points belongs to none.
TEST(CellPieces, CellsSharingAPointArePiecesNumberedByTheirFirstCell)
{
    vtkNew<vtkCellArray> cells;
    const std::vector<std::vector<vtkIdType>> given = {
        {6, 7, 8}, // piece 0: joined to the last triangle through point 8
        {0, 1, 2}, // piece 1
        {2, 3, 4}, // piece 1, through the pinch point 2
        {}, // no points
        {9, 10, 11}, // piece 2
        {8, 12, 13}, // piece 0
    };
    for (const auto& ids : given) {
        cells->InsertNextCell(static_cast<vtkIdType>(ids.size()), ids.data());
    }
    const CellPieces pieces = cellPiecesThroughPoints(cells, 14);
    EXPECT_EQ(pieces.pieceCount, 3);
    EXPECT_EQ(pieces.pieceOfCell, (std::vector<vtkIdType>{0, 1, 1, -1, 2, 0}));

    EXPECT_EQ(cellPiecesThroughPoints(nullptr, 14).pieceCount, 0);
    vtkNew<vtkCellArray> none;
    EXPECT_TRUE(cellPiecesThroughPoints(none, 0).pieceOfCell.empty());
}
