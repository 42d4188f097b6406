#include "mesh/geom/PointAdjacency.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <utility>

namespace fendral::mesh {

PointAdjacency buildPointAdjacency(vtkPolyData* mesh)
{
    PointAdjacency graph;
    const vtkIdType count = mesh ? mesh->GetNumberOfPoints() : 0;
    graph.offsets.assign(static_cast<std::size_t>(count) + 1, 0);
    vtkCellArray* polys = mesh ? mesh->GetPolys() : nullptr;
    if (!polys || polys->GetNumberOfCells() == 0) {
        return graph;
    }
    std::vector<std::pair<vtkIdType, vtkIdType>> pairs;
    pairs.reserve(static_cast<std::size_t>(polys->GetNumberOfConnectivityIds()) * 2);
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (polys->InitTraversal(); polys->GetNextCell(ids);) {
        const vtkIdType n = ids->GetNumberOfIds();
        for (vtkIdType j = 0; j < n; ++j) {
            const vtkIdType a = ids->GetId(j);
            const vtkIdType b = ids->GetId((j + 1) % n);
            if (a < 0 || b < 0 || a >= count || b >= count || a == b) {
                continue;
            }
            pairs.emplace_back(a, b);
            pairs.emplace_back(b, a);
        }
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    graph.neighbours.reserve(pairs.size());
    for (const auto& [from, to] : pairs) {
        ++graph.offsets[static_cast<std::size_t>(from) + 1];
        graph.neighbours.push_back(to);
    }
    for (std::size_t i = 1; i < graph.offsets.size(); ++i) {
        graph.offsets[i] += graph.offsets[i - 1];
    }
    return graph;
}

} // namespace fendral::mesh
