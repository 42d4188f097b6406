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

void appendCells(vtkCellArray* cells, PointCellIncidence& incidence)
{
    if (cells == nullptr || cells->GetNumberOfCells() == 0) {
        return;
    }
    auto iter = vtk::TakeSmartPointer(cells->NewIterator());
    for (iter->GoToFirstCell(); !iter->IsDoneWithTraversal(); iter->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        iter->GetCurrentCell(size, ids);
        incidence.cellPoints.insert(incidence.cellPoints.end(), ids, ids + size);
        incidence.cellStart.push_back(static_cast<vtkIdType>(incidence.cellPoints.size()));
    }
}

// Fills the point rows from the cell rows (a counting sort of the corners by point).
void linkPointsToCells(PointCellIncidence& incidence, vtkIdType pointCount)
{
    const auto count = static_cast<std::size_t>(std::max<vtkIdType>(pointCount, 0));
    auto inRange = [pointCount](vtkIdType id) { return id >= 0 && id < pointCount; };
    std::vector<vtkIdType>& start = incidence.pointStart;
    start.assign(count + 1, 0);
    for (const vtkIdType id : incidence.cellPoints) {
        if (inRange(id)) {
            ++start[static_cast<std::size_t>(id) + 1];
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        start[i + 1] += start[i];
    }
    incidence.pointCells.resize(static_cast<std::size_t>(start[count]));
    std::vector<vtkIdType> fill(start.begin(), start.end() - 1);
    const vtkIdType cellCount = incidence.cellCount();
    for (vtkIdType cell = 0; cell < cellCount; ++cell) {
        for (vtkIdType k = incidence.cellStart[static_cast<std::size_t>(cell)];
             k < incidence.cellStart[static_cast<std::size_t>(cell) + 1]; ++k) {
            const vtkIdType id = incidence.cellPoints[static_cast<std::size_t>(k)];
            if (inRange(id)) {
                incidence.pointCells[static_cast<std::size_t>(fill[static_cast<std::size_t>(id)]++)] = cell;
            }
        }
    }
}

// Cell t of a triangle list starts at corner 3t.
void setTriangleStarts(PointCellIncidence& incidence, std::size_t triangleCount)
{
    incidence.cellStart.resize(triangleCount + 1);
    for (std::size_t t = 0; t < incidence.cellStart.size(); ++t) {
        incidence.cellStart[t] = static_cast<vtkIdType>(3 * t);
    }
}

} // namespace

PointCellIncidence buildPointCellIncidence(vtkPolyData* mesh, AdjacencyCells cells)
{
    PointCellIncidence incidence;
    if (mesh == nullptr) {
        return incidence;
    }
    if (cells == AdjacencyCells::EveryCell) {
        appendCells(mesh->GetVerts(), incidence);
        appendCells(mesh->GetLines(), incidence);
    }
    appendCells(mesh->GetPolys(), incidence);
    if (cells == AdjacencyCells::EveryCell) {
        appendCells(mesh->GetStrips(), incidence);
    }
    linkPointsToCells(incidence, mesh->GetPoints() ? mesh->GetNumberOfPoints() : 0);
    return incidence;
}

PointCellIncidence buildPointCellIncidence(vtkIdType pointCount, const int* triangles, vtkIdType triangleCount)
{
    PointCellIncidence incidence;
    if (triangles != nullptr && triangleCount > 0) {
        incidence.cellPoints.assign(triangles, triangles + static_cast<std::size_t>(3 * triangleCount));
        setTriangleStarts(incidence, static_cast<std::size_t>(triangleCount));
    }
    linkPointsToCells(incidence, pointCount);
    return incidence;
}

PointCellIncidence buildPointCellIncidence(vtkIdType pointCount,
                                           const std::vector<std::array<std::int64_t, 3>>& triangles)
{
    PointCellIncidence incidence;
    incidence.cellPoints.reserve(3 * triangles.size());
    for (const auto& t : triangles) {
        incidence.cellPoints.insert(incidence.cellPoints.end(), t.begin(), t.end());
    }
    setTriangleStarts(incidence, triangles.size());
    linkPointsToCells(incidence, pointCount);
    return incidence;
}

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
