/*
 * Finds the vertices around a given vertex, either all points of its cells or just those along the
 * open border. Both look-ups start from the cells linked to the vertex and sort what they collect,
 * so that repeats fall next to each other: one drops them, the other counts them. Each answer is
 * stored in a map and handed out by reference from there.
 */
#include "geometry/sculpt/SculptNeighbourhood.h"

#include <vtkPolyData.h>

#include <algorithm>

namespace fendral::geometry::sculpt {

// Keeps the bare pointer, so the polydata must outlive this object. Without a mesh, points or
// cells no links are built, hasCells_ stays false and every look-up gives an empty list.
SculptNeighbourhood::SculptNeighbourhood(vtkPolyData* mesh)
    : mesh_(mesh)
{
    if (mesh_) {
        pointCount_ = mesh_->GetNumberOfPoints();
        hasCells_ = pointCount_ > 0 && mesh_->GetNumberOfCells() > 0;
        if (hasCells_) {
            mesh_->BuildLinks();
        }
    }
}

void SculptNeighbourhood::incidentCells(vtkIdType v, std::vector<vtkIdType>& cells) const
{
    cells.clear();
    if (!hasCells_ || v < 0 || v >= pointCount_) {
        return;
    }
    vtkIdType count = 0;
    vtkIdType* ids = nullptr;
    mesh_->GetPointCells(v, count, ids);
    // The ids belong to the polydata's link table, so they are copied out before being sorted.
    cells.assign(ids, ids + count);
    // A cell that names v twice is linked twice; it is still one cell.
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
}

// The returned reference survives later queries, because an unordered_map does not move its
// elements when it grows; a caller may walk one list while asking for others.
const std::vector<vtkIdType>& SculptNeighbourhood::cellNeighbours(vtkIdType v)
{
    auto found = cellNeighbours_.find(v);
    if (found != cellNeighbours_.end()) {
        return found->second;
    }
    std::vector<vtkIdType> cells;
    incidentCells(v, cells);
    std::vector<vtkIdType> neighbours;
    for (vtkIdType cell : cells) {
        vtkIdType count = 0;
        const vtkIdType* points = nullptr;
        mesh_->GetCellPoints(cell, count, points);
        for (vtkIdType i = 0; i < count; ++i) {
            // Ids outside the mesh are dropped, so callers can index per-point arrays with the
            // result unchecked.
            if (points[i] >= 0 && points[i] < pointCount_) {
                neighbours.push_back(points[i]);
            }
        }
    }
    std::sort(neighbours.begin(), neighbours.end());
    neighbours.erase(std::unique(neighbours.begin(), neighbours.end()), neighbours.end());
    return cellNeighbours_.emplace(v, std::move(neighbours)).first->second;
}

// Gathers the far end of each edge at v; an end that turns up once comes from an edge of one cell
// and lies on the border. Triangles (v, 1, 2) and (v, 2, 3) give the ends 1, 2, 2, 3, so the
// answer is 1 and 3.
const std::vector<vtkIdType>& SculptNeighbourhood::borderNeighbours(vtkIdType v)
{
    auto found = borderNeighbours_.find(v);
    if (found != borderNeighbours_.end()) {
        return found->second;
    }
    // Every cell that has an edge at v uses v, so counting the edges of v's own cells gives
    // each edge at v the count a census of the whole mesh would give it.
    std::vector<vtkIdType> cells;
    incidentCells(v, cells);
    std::vector<vtkIdType> edgeEnds;
    for (vtkIdType cell : cells) {
        vtkIdType count = 0;
        const vtkIdType* points = nullptr;
        mesh_->GetCellPoints(cell, count, points);
        if (count < 2) {
            continue;
        }
        for (vtkIdType i = 0; i < count; ++i) {
            const vtkIdType a = points[i];
            // The modulus closes the cell from its last point to its first. A two-point cell
            // therefore yields its edge twice, which keeps it out of the border count.
            const vtkIdType b = points[(i + 1) % count];
            if (a == b) {
                continue;
            }
            if (a == v) {
                edgeEnds.push_back(b);
            } else if (b == v) {
                edgeEnds.push_back(a);
            }
        }
    }
    std::sort(edgeEnds.begin(), edgeEnds.end());
    std::vector<vtkIdType> border;
    for (std::size_t i = 0; i < edgeEnds.size();) {
        std::size_t j = i;
        while (j < edgeEnds.size() && edgeEnds[j] == edgeEnds[i]) {
            ++j;
        }
        if (j - i == 1 && edgeEnds[i] >= 0 && edgeEnds[i] < pointCount_) {
            border.push_back(edgeEnds[i]);
        }
        i = j;
    }
    return borderNeighbours_.emplace(v, std::move(border)).first->second;
}

} // namespace fendral::geometry::sculpt
