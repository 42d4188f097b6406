#include "mesh/geom/PointAdjacency.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>

namespace fendral::mesh {

namespace {

// Calls visit(a, b) for every usable pair of consecutive ids of every cell of the array.
template <typename Visit> void forEachCellEdge(vtkCellArray* cells, bool closeLoop, vtkIdType pointCount, Visit&& visit)
{
    if (cells == nullptr || cells->GetNumberOfCells() == 0) {
        return;
    }
    auto usable = [pointCount](vtkIdType a, vtkIdType b) {
        return a != b && a >= 0 && b >= 0 && a < pointCount && b < pointCount;
    };
    auto iter = vtk::TakeSmartPointer(cells->NewIterator());
    for (iter->GoToFirstCell(); !iter->IsDoneWithTraversal(); iter->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        iter->GetCurrentCell(size, ids);
        for (vtkIdType k = 0; k + 1 < size; ++k) {
            if (usable(ids[k], ids[k + 1])) {
                visit(ids[k], ids[k + 1]);
            }
        }
        if (closeLoop && size > 1 && usable(ids[size - 1], ids[0])) {
            visit(ids[size - 1], ids[0]);
        }
    }
}

template <typename Visit> void forEachEdge(vtkPolyData* mesh, AdjacencyCells cells, vtkIdType pointCount, Visit&& visit)
{
    if (cells == AdjacencyCells::EveryCell) {
        forEachCellEdge(mesh->GetVerts(), false, pointCount, visit);
        forEachCellEdge(mesh->GetLines(), false, pointCount, visit);
    }
    forEachCellEdge(mesh->GetPolys(), true, pointCount, visit);
    if (cells == AdjacencyCells::EveryCell) {
        forEachCellEdge(mesh->GetStrips(), true, pointCount, visit);
    }
}

} // namespace

PointAdjacency buildPointAdjacency(vtkPolyData* mesh, AdjacencyCells cells)
{
    PointAdjacency graph;
    const vtkIdType n = mesh ? mesh->GetNumberOfPoints() : 0;
    const auto count = static_cast<std::size_t>(std::max<vtkIdType>(n, 0));
    graph.offsets.assign(count + 1, 0);
    if (count == 0) {
        return graph;
    }

    // Every use of an edge is recorded at both of its points, repeats included: neighbour j then
    // appears in the row of i once per cell using edge (i, j).
    std::vector<vtkIdType> start(count + 1, 0);
    forEachEdge(mesh, cells, n, [&start](vtkIdType a, vtkIdType b) {
        ++start[static_cast<std::size_t>(a) + 1];
        ++start[static_cast<std::size_t>(b) + 1];
    });
    for (std::size_t i = 0; i < count; ++i) {
        start[i + 1] += start[i];
    }
    if (start[count] == 0) {
        return graph;
    }
    std::vector<vtkIdType> uses(static_cast<std::size_t>(start[count]));
    {
        std::vector<vtkIdType> fill(start.begin(), start.end() - 1);
        forEachEdge(mesh, cells, n, [&uses, &fill](vtkIdType a, vtkIdType b) {
            uses[static_cast<std::size_t>(fill[static_cast<std::size_t>(a)]++)] = b;
            uses[static_cast<std::size_t>(fill[static_cast<std::size_t>(b)]++)] = a;
        });
    }

    graph.neighbours.reserve(uses.size() / 2);
    graph.edgeUses.reserve(uses.size() / 2);
    for (std::size_t i = 0; i < count; ++i) {
        const auto first = uses.begin() + start[i];
        const auto last = uses.begin() + start[i + 1];
        std::sort(first, last);
        for (auto it = first; it != last;) {
            const auto runEnd = std::find_if(it, last, [value = *it](vtkIdType id) { return id != value; });
            graph.neighbours.push_back(*it);
            graph.edgeUses.push_back(static_cast<std::uint32_t>(runEnd - it));
            it = runEnd;
        }
        graph.offsets[i + 1] = static_cast<vtkIdType>(graph.neighbours.size());
    }
    return graph;
}

} // namespace fendral::mesh
