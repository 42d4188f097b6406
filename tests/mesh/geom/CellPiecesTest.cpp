#include "mesh/geom/CellPieces.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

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

// Over a whole polydata, a line or vertex joins the polygons it shares a point with, and
// cells are numbered in cell-id order: vertices, lines, polygons, strips.
TEST(CellPieces, APolyDataJoinsItsCellsAcrossTheCellArrays)
{
    vtkNew<vtkPoints> points;
    for (int i = 0; i < 10; ++i) {
        points->InsertNextPoint(i, 0.0, 0.0);
    }
    vtkNew<vtkPolyData> mesh;
    mesh->SetPoints(points);
    const auto cellsOf = [](const std::vector<std::vector<vtkIdType>>& given) {
        vtkNew<vtkCellArray> cells;
        for (const auto& ids : given) {
            cells->InsertNextCell(static_cast<vtkIdType>(ids.size()), ids.data());
        }
        return vtkSmartPointer<vtkCellArray>(cells.GetPointer());
    };
    mesh->SetVerts(cellsOf({{9}})); // alone: no other cell uses point 9
    mesh->SetLines(cellsOf({{2, 5}})); // bridges the two triangles
    mesh->SetPolys(cellsOf({{0, 1, 2}, {5, 6, 7}}));
    mesh->SetStrips(cellsOf({{7, 8, 3, 4}})); // joined to the second triangle through point 7
    const CellPieces pieces = cellPiecesThroughPoints(mesh);
    EXPECT_EQ(pieces.pieceCount, 2);
    EXPECT_EQ(pieces.pieceOfCell, (std::vector<vtkIdType>{0, 1, 1, 1, 1}));
    // The polygons alone are two pieces.
    EXPECT_EQ(cellPiecesThroughPoints(mesh->GetPolys(), mesh->GetNumberOfPoints()).pieceCount, 2);

    EXPECT_EQ(cellPiecesThroughPoints(static_cast<vtkPolyData*>(nullptr)).pieceCount, 0);
    vtkNew<vtkPolyData> empty;
    EXPECT_TRUE(cellPiecesThroughPoints(empty).pieceOfCell.empty());
}
