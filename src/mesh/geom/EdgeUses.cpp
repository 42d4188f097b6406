#include "mesh/geom/EdgeUses.h"

#include "mesh/geom/BoundaryLoops.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <array>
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
    std::vector<Edge> chosen;
    forEachEdgeUse(mesh, [&](const Edge& edge, std::size_t uses) {
        if ((openEdges && uses == 1) || (nonManifoldEdges && uses > 2)) {
            chosen.push_back(edge);
        }
    });
    if (chosen.empty()) {
        result->SetPoints(vtkSmartPointer<vtkPoints>::New());
        return result;
    }
    std::vector<PointId> used;
    used.reserve(2 * chosen.size());
    for (const Edge& edge : chosen) {
        used.push_back(edge.first);
        used.push_back(edge.second);
    }
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());

    // Points at one position become one output point, so lines that meet at a seam of
    // coincident points connect.
    std::vector<std::array<double, 3>> positions(used.size());
    for (std::size_t i = 0; i < used.size(); ++i) {
        mesh->GetPoint(used[i], positions[i].data());
    }
    std::vector<std::size_t> byPosition(used.size());
    std::iota(byPosition.begin(), byPosition.end(), std::size_t{0});
    std::sort(byPosition.begin(), byPosition.end(), [&positions](std::size_t a, std::size_t b) {
        return positions[a] != positions[b] ? positions[a] < positions[b] : a < b;
    });
    std::vector<vtkIdType> outputOf(used.size());
    std::vector<std::size_t> firstOfOutput;
    for (std::size_t k = 0; k < byPosition.size(); ++k) {
        if (k == 0 || positions[byPosition[k]] != positions[byPosition[k - 1]]) {
            firstOfOutput.push_back(byPosition[k]);
        }
        outputOf[byPosition[k]] = static_cast<vtkIdType>(firstOfOutput.size() - 1);
    }
    const auto outputIdOf = [&](PointId id) {
        return outputOf[static_cast<std::size_t>(std::lower_bound(used.begin(), used.end(), id) - used.begin())];
    };

    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(mesh->GetPoints()->GetDataType());
    points->SetNumberOfPoints(static_cast<vtkIdType>(firstOfOutput.size()));
    for (std::size_t i = 0; i < firstOfOutput.size(); ++i) {
        points->SetPoint(static_cast<vtkIdType>(i), positions[firstOfOutput[i]].data());
    }
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    lines->AllocateExact(static_cast<vtkIdType>(chosen.size()), 2 * static_cast<vtkIdType>(chosen.size()));
    for (const Edge& edge : chosen) {
        const vtkIdType ids[2] = {outputIdOf(edge.first), outputIdOf(edge.second)};
        lines->InsertNextCell(2, ids);
    }
    result->SetPoints(points);
    result->SetLines(lines);
    return result;
}

} // namespace fendral::mesh::geom
