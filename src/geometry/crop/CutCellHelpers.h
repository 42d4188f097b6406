#pragma once

#include "mesh/geom/PointAdjacency.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <cstdint>
#include <vector>

class vtkCellArray;
class vtkPolyData;

// Cell selection and polydata assembly shared by the cut code. Pure functions over VTK data:
// they never change their inputs. Cost is linear in the mesh size; thread-safe on inputs no
// other thread writes.

namespace fendral::geometry::crop {

// A cell mask holds one byte per cell (1 = set); cell ids are those of the mesh's polygons.
using CellMask = std::vector<std::uint8_t>;

// `out` is replaced by a new array holding, in cell order, every polygon whose mask byte is
// non-zero and that has more than two points; `sourceIds` receives each copied cell's id
// (cleared first).
void selectMarkedPolys(vtkPolyData* mesh, const CellMask& mask, vtkSmartPointer<vtkCellArray>& out,
                       std::vector<vtkIdType>& sourceIds);

// A new polydata sharing the source's points object and point data, with `polys` as its
// cells; cell data of source cell sourceIds[i] is copied to new cell i.
vtkSmartPointer<vtkPolyData> buildPolyDataFromPolys(vtkPolyData* source, vtkCellArray* polys,
                                                    const std::vector<vtkIdType>& sourceIds);

// A new polydata keeping only the points some polygon uses, cells renumbered, point and cell
// data carried along. Verts, lines and strips are dropped.
vtkSmartPointer<vtkPolyData> removeUnusedPoints(vtkPolyData* mesh);

// Point-to-polygon incidence of a polygon mesh (cell ids count its polygons), with the one cell
// across each polygon edge. Building it costs O(cells) and runs in parallel where it helps.
class PolygonAdjacency {
public:
    explicit PolygonAdjacency(vtkPolyData* mesh);

    vtkIdType cellCount() const { return incidence_.cellCount(); }
    vtkIdType cellSize(vtkIdType cell) const { return incidence_.cellSize(cell); }
    const vtkIdType* cellPoints(vtkIdType cell) const { return incidence_.cornersOf(cell); }
    vtkIdType pointCellCount(vtkIdType point) const { return incidence_.pointCellCount(point); }
    const vtkIdType* pointCells(vtkIdType point) const { return incidence_.cellsBegin(point); }

    // Calls visit(neighbour) for every other cell sharing an edge of `cell`, edge by edge
    // (point j to point j+1, cyclic), in increasing cell id per edge.
    template <typename Visit> void forEachEdgeNeighbour(vtkIdType cell, Visit&& visit) const
    {
        const vtkIdType size = cellSize(cell);
        const vtkIdType first = incidence_.cellStart[static_cast<std::size_t>(cell)];
        for (vtkIdType j = 0; j < size; ++j) {
            const vtkIdType across = edgeNeighbour_[static_cast<std::size_t>(first + j)];
            if (across >= 0) {
                visit(across);
            } else if (across == kSeveralNeighbours) {
                forEachCellOnEdge(cell, j, visit);
            }
        }
    }

    // The one cell across edge j (point j to point j+1) of `cell`; -1 on a rim, -2 where more
    // than two cells share the edge.
    vtkIdType edgeNeighbour(vtkIdType cell, vtkIdType j) const
    {
        return edgeNeighbour_[static_cast<std::size_t>(incidence_.cellStart[static_cast<std::size_t>(cell)] + j)];
    }

private:
    static constexpr vtkIdType kNoNeighbour = -1;
    static constexpr vtkIdType kSeveralNeighbours = -2;

    template <typename Visit> void forEachCellOnEdge(vtkIdType cell, vtkIdType j, Visit&& visit) const
    {
        const vtkIdType size = cellSize(cell);
        const vtkIdType* ids = cellPoints(cell);
        const vtkIdType a = ids[j];
        const vtkIdType b = ids[(j + 1) % size];
        const vtkIdType* around = pointCells(a);
        const vtkIdType aroundCount = pointCellCount(a);
        for (vtkIdType k = 0; k < aroundCount; ++k) {
            const vtkIdType other = around[k];
            if (other == cell) {
                continue;
            }
            const vtkIdType otherSize = cellSize(other);
            const vtkIdType* otherIds = cellPoints(other);
            for (vtkIdType m = 0; m < otherSize; ++m) {
                if (otherIds[m] == b) {
                    visit(other);
                    break;
                }
            }
        }
    }

    fendral::mesh::PointCellIncidence incidence_;
    // Per edge slot (parallel to the incidence's cell points): the one cell across it,
    // kNoNeighbour on a rim, kSeveralNeighbours on a non-manifold edge (walked the slow way).
    std::vector<vtkIdType> edgeNeighbour_;
};

// Connected pieces of a polygon mesh (cells joined through shared points), each as a new
// compact polydata; pieces come in the order of their lowest cell id, as a connectivity
// filter's region numbering gives them.
std::vector<vtkSmartPointer<vtkPolyData>> splitIntoConnectedPieces(vtkPolyData* mesh);

// Sum of the polygon areas (fan triangles).
double polygonArea(vtkPolyData* mesh);

} // namespace fendral::geometry::crop
