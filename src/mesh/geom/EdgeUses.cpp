#include "mesh/geom/EdgeUses.h"

#include "mesh/geom/BoundaryLoops.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <vector>

namespace fendral::mesh::geom {

namespace {

// Calls visit(edge, uses) once per undirected edge (smaller id first), in ascending order.
template <typename Visit> void forEachEdgeUse(vtkPolyData* mesh, Visit&& visit)
{
    EdgeTable table = EdgeTable::fromPolyData(mesh);
    for (Edge& edge : table.edges) {
        if (edge.second < edge.first) {
            std::swap(edge.first, edge.second);
        }
    }
    vtkSMPTools::Sort(table.edges.begin(), table.edges.end());
    for (std::size_t begin = 0; begin < table.edges.size();) {
        std::size_t end = begin + 1;
        while (end < table.edges.size() && table.edges[end] == table.edges[begin]) {
            ++end;
        }
        visit(table.edges[begin], end - begin);
        begin = end;
    }
}

} // namespace

EdgeUseCounts countEdgeUses(vtkPolyData* mesh)
{
    EdgeUseCounts counts;
    forEachEdgeUse(mesh, [&counts](const Edge&, std::size_t uses) {
        if (uses == 1) {
            ++counts.openEdges;
        } else if (uses > 2) {
            ++counts.nonManifoldEdges;
        }
    });
    return counts;
}

vtkSmartPointer<vtkPolyData> edgeLinesByUse(vtkPolyData* mesh, bool openEdges, bool nonManifoldEdges)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    if (mesh && mesh->GetPoints()) {
        points->SetDataType(mesh->GetPoints()->GetDataType());
    }
    result->SetPoints(points);
    const EdgeTable table = EdgeTable::fromPolyData(mesh);
    if (table.edges.empty() || (!openEdges && !nonManifoldEdges)) {
        return result;
    }
    // Uses per undirected edge, looked up by binary search from the faces' own edges.
    std::vector<Edge> undirected(table.edges);
    for (Edge& edge : undirected) {
        if (edge.second < edge.first) {
            std::swap(edge.first, edge.second);
        }
    }
    vtkSMPTools::Sort(undirected.begin(), undirected.end());
    std::vector<Edge> keys;
    std::vector<std::size_t> uses;
    for (std::size_t begin = 0; begin < undirected.size();) {
        std::size_t end = begin + 1;
        while (end < undirected.size() && undirected[end] == undirected[begin]) {
            ++end;
        }
        keys.push_back(undirected[begin]);
        uses.push_back(end - begin);
        begin = end;
    }
    std::vector<bool> emitted(keys.size(), false);

    // The lines come in the order and direction of the faces that hold them (an edge of several
    // faces from the first), and the points in the order the lines first use them, points at one
    // position merged into one: the order VTK's feature-edge filter gives, which the loop walkers
    // downstream were built on.
    std::map<std::array<double, 3>, vtkIdType> outputAt;
    const auto outputIdOf = [&](PointId id) {
        std::array<double, 3> p{};
        mesh->GetPoint(static_cast<vtkIdType>(id), p.data());
        const auto [it, inserted] = outputAt.emplace(p, points->GetNumberOfPoints());
        if (inserted) {
            points->InsertNextPoint(p.data());
        }
        return it->second;
    };
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (const Edge& edge : table.edges) {
        const Edge key = edge.first < edge.second ? edge : Edge{edge.second, edge.first};
        const auto k = static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
        if (emitted[k] || !((openEdges && uses[k] == 1) || (nonManifoldEdges && uses[k] > 2))) {
            continue;
        }
        emitted[k] = true;
        const vtkIdType first = outputIdOf(edge.first);
        const vtkIdType second = outputIdOf(edge.second);
        const vtkIdType ids[2] = {first, second};
        lines->InsertNextCell(2, ids);
    }
    if (lines->GetNumberOfCells() == 0) {
        result->SetPoints(vtkSmartPointer<vtkPoints>::New());
        return result;
    }
    result->SetLines(lines);
    return result;
}

} // namespace fendral::mesh::geom
