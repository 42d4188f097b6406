#pragma once

// Which connected pieces of a scan the wall is built on: the loose crumbs a scanner leaves
// beside the limb are left out, and how many were is said before the build. Pure VTK;
// stateless, any thread.

#include <vtkSmartPointer.h>
#include <vtkType.h>

class vtkPolyData;

namespace fendral::tools::volume {

struct KeptPieces {
    // The pieces kept: the input itself when every piece is kept, else a new polydata.
    vtkSmartPointer<vtkPolyData> surface;
    int piecesFound = 0;
    int piecesLeftOut = 0;
    vtkIdType trianglesLeftOut = 0;
};

// Every piece (cells sharing points) holding at least minShare of the cells is kept, the
// largest always. Null surface in, null out. Cost: one labelling pass over the cells, and one
// connectivity pass more when a piece is left out.
KeptPieces keepMainPieces(vtkPolyData* surface, double minShare);

// The pieces (cells sharing points) of surface with no open edge: a wall grown on a closed
// piece seals it inside a hollow solid of two nested surfaces, so the volume step refuses it.
// 0 for a null or empty surface. Cost: one labelling pass over the cells and one sort of their
// edges.
int closedPieces(vtkPolyData* surface);

} // namespace fendral::tools::volume
