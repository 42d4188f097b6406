#pragma once

#include <vtkType.h>

#include <vector>

class vtkPolyData;

namespace fendral::mesh {

// The vertex graph of a polygonal mesh in compressed rows: the neighbours of point i are
// neighbours[offsets[i]] .. neighbours[offsets[i + 1] - 1], ascending and without repeats.
struct PointAdjacency {
    std::vector<vtkIdType> offsets; // point count + 1 entries
    std::vector<vtkIdType> neighbours;

    vtkIdType pointCount() const { return offsets.empty() ? 0 : static_cast<vtkIdType>(offsets.size()) - 1; }
};

// Every pair of consecutive corners of every polygon, the closing pair included, links its two
// points; pairs with an id outside the mesh or two equal ids are skipped, other cells are left
// out. `offsets` always has point count + 1 entries (one for null). Reads the mesh only;
// O(E log E) for E polygon corners.
PointAdjacency buildPointAdjacency(vtkPolyData* mesh);

} // namespace fendral::mesh
