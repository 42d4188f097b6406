#pragma once

#include <vtkType.h>

#include <unordered_map>
#include <vector>

class vtkPolyData;

namespace fendral::geometry::sculpt {

// Neighbour look-ups for reshaping a marked area of a surface, answered from the cells that use
// a vertex, so a query costs only the vertex's own neighbourhood. Building the polydata's
// point-to-cell links (done once by the constructor) is linear in the mesh size. Answers are
// remembered per vertex. Not thread-safe; the polydata's cells must not change meanwhile.
class SculptNeighbourhood {
public:
    explicit SculptNeighbourhood(vtkPolyData* mesh);

    // Every point of every cell that uses v, v included, each once, ascending.
    const std::vector<vtkIdType>& cellNeighbours(vtkIdType v);
    // The other ends of v's open-border edges (edges that only one cell has), ascending; empty
    // for a vertex off the open border.
    const std::vector<vtkIdType>& borderNeighbours(vtkIdType v);
    bool isOpenBorder(vtkIdType v) { return !borderNeighbours(v).empty(); }

private:
    void incidentCells(vtkIdType v, std::vector<vtkIdType>& cells) const;

    vtkPolyData* mesh_;
    vtkIdType pointCount_ = 0;
    bool hasCells_ = false;
    std::unordered_map<vtkIdType, std::vector<vtkIdType>> cellNeighbours_;
    std::unordered_map<vtkIdType, std::vector<vtkIdType>> borderNeighbours_;
};

} // namespace fendral::geometry::sculpt
