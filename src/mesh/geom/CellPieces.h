#pragma once

// The connected pieces of a cell array: cells joined through shared point ids, as VTK's
// connectivity filter joins them, found by a union-find over the points. Pure function: any
// thread, for cells no other thread changes. Cost: about one pass over the cells' point ids.

#include <vtkType.h>

#include <vector>

class vtkCellArray;
class vtkPolyData;

namespace fendral::mesh::geom {

struct CellPieces {
    // Per cell in the array's order: its piece, or -1 for a cell without points. Pieces are
    // numbered from 0 in the order of their lowest cell id.
    std::vector<vtkIdType> pieceOfCell;
    vtkIdType pieceCount = 0;
};

// pointCount: the number of points the ids index (every id below it).
CellPieces cellPiecesThroughPoints(vtkCellArray* cells, vtkIdType pointCount);

// Every cell of the mesh, in cell-id order (vertices, lines, polygons, strips), joined across
// the arrays through their shared points. Reads the cell arrays only (builds no links).
CellPieces cellPiecesThroughPoints(vtkPolyData* mesh);

} // namespace fendral::mesh::geom
