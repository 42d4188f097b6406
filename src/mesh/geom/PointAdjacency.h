#pragma once

#include <vtkType.h>

#include <cstdint>
#include <vector>

class vtkPolyData;

namespace fendral::mesh {

// The vertex graph of a mesh in compressed rows: the neighbours of point i are
// neighbours[offsets[i]] .. neighbours[offsets[i + 1] - 1], ascending and without repeats, and
// edgeUses holds, beside each, how many cells use that edge (1 on an open rim).
struct PointAdjacency {
    std::vector<vtkIdType> offsets; // point count + 1 entries
    std::vector<vtkIdType> neighbours;
    std::vector<std::uint32_t> edgeUses;

    vtkIdType pointCount() const { return offsets.empty() ? 0 : static_cast<vtkIdType>(offsets.size()) - 1; }
    vtkIdType degree(vtkIdType point) const
    {
        return offsets[static_cast<std::size_t>(point) + 1] - offsets[static_cast<std::size_t>(point)];
    }
};

// Which cells link points. Polygons: every pair of consecutive corners of every polygon, the
// closing pair included; other cells are left out. EveryCell: besides, consecutive ids of
// vertex and line cells (not closed) and of strips (closed, like polygons).
enum class AdjacencyCells { Polygons, EveryCell };

// Pairs with an id outside the mesh or two equal ids are skipped. `offsets` always has point
// count + 1 entries (one for null). Reads the mesh only; linear in the cell arrays' length (each
// point's row is sorted on its own few entries).
PointAdjacency buildPointAdjacency(vtkPolyData* mesh, AdjacencyCells cells = AdjacencyCells::Polygons);

} // namespace fendral::mesh
