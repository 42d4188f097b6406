#pragma once

#include <vtkType.h>

#include <array>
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

// Point-to-cell incidence in compressed rows, with the cells' point ids copied out for fast
// walking: the corners of cell c are cellPoints[cellStart[c]] .. cellPoints[cellStart[c + 1] - 1]
// as the mesh stores them (bad ids included), and the cells at point p are
// pointCells[pointStart[p]] .. pointCells[pointStart[p + 1] - 1], in increasing cell order.
// A corner whose id lies outside the points is listed under no point; a cell naming a point
// twice is listed twice under it.
struct PointCellIncidence {
    std::vector<vtkIdType> cellStart{0}; // cell count + 1 entries
    std::vector<vtkIdType> cellPoints;
    std::vector<vtkIdType> pointStart{0}; // point count + 1 entries
    std::vector<vtkIdType> pointCells;

    vtkIdType cellCount() const { return static_cast<vtkIdType>(cellStart.size()) - 1; }
    vtkIdType pointCount() const { return static_cast<vtkIdType>(pointStart.size()) - 1; }
    vtkIdType cellSize(vtkIdType cell) const
    {
        return cellStart[static_cast<std::size_t>(cell) + 1] - cellStart[static_cast<std::size_t>(cell)];
    }
    const vtkIdType* cornersOf(vtkIdType cell) const
    {
        return cellPoints.data() + cellStart[static_cast<std::size_t>(cell)];
    }
    vtkIdType pointCellCount(vtkIdType point) const
    {
        return pointStart[static_cast<std::size_t>(point) + 1] - pointStart[static_cast<std::size_t>(point)];
    }
    const vtkIdType* cellsBegin(vtkIdType point) const
    {
        return pointCells.data() + pointStart[static_cast<std::size_t>(point)];
    }
    const vtkIdType* cellsEnd(vtkIdType point) const
    {
        return pointCells.data() + pointStart[static_cast<std::size_t>(point) + 1];
    }
};

// The incidence of a mesh's cells. Polygons: cell ids count the polygons only (the order of
// the polys array). EveryCell: cell ids are the mesh's own (verts, lines, polys, strips), as
// vtkPolyData::GetCellPoints numbers them. A null mesh gives no points and no cells. Reads
// the mesh only; linear in the cell arrays' length.
PointCellIncidence buildPointCellIncidence(vtkPolyData* mesh, AdjacencyCells cells = AdjacencyCells::Polygons);

// The incidence of triangleCount triangles given as three point ids each over pointCount
// points (cell t is triangle t), from a flat array or a list of triangles. Linear in the
// triangles.
PointCellIncidence buildPointCellIncidence(vtkIdType pointCount, const int* triangles, vtkIdType triangleCount);
PointCellIncidence buildPointCellIncidence(vtkIdType pointCount,
                                           const std::vector<std::array<std::int64_t, 3>>& triangles);

} // namespace fendral::mesh
