#pragma once

// The connected pieces of a cell array: cells joined through shared point ids, as VTK's
// connectivity filter joins them, found by a union-find over the points. Pure function: any
// thread, for cells no other thread changes. Cost: about one pass over the cells' point ids.

#include <vtkType.h>

#include <vector>

class vtkCellArray;

namespace fendral::mesh::geom {

struct CellPieces {
    // Per cell in the array's order: its piece, or -1 for a cell without points. Pieces are
    // numbered from 0 in the order of their lowest cell id.
    std::vector<vtkIdType> pieceOfCell;
    vtkIdType pieceCount = 0;
};

// pointCount: the number of points the ids index (every id below it).
CellPieces cellPiecesThroughPoints(vtkCellArray* cells, vtkIdType pointCount);

} // namespace fendral::mesh::geom
