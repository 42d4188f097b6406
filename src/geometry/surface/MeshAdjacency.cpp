#include "geometry/surface/MeshAdjacency.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>

namespace fendral::geometry::surface {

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

template <typename Visit> void forEachMeshEdge(vtkPolyData* mesh, vtkIdType pointCount, Visit&& visit)
{
    forEachCellEdge(mesh->GetVerts(), false, pointCount, visit);
    forEachCellEdge(mesh->GetLines(), false, pointCount, visit);
    forEachCellEdge(mesh->GetPolys(), true, pointCount, visit);
    forEachCellEdge(mesh->GetStrips(), true, pointCount, visit);
}

double distance(const std::vector<double>& positions, vtkIdType a, vtkIdType b)
{
    const double* p = &positions[3 * static_cast<std::size_t>(a)];
    const double* q = &positions[3 * static_cast<std::size_t>(b)];
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

} // namespace

std::vector<double> pointPositions(vtkPolyData* mesh)
{
    std::vector<double> positions;
    vtkPoints* points = mesh != nullptr ? mesh->GetPoints() : nullptr;
    if (points == nullptr) {
        return positions;
    }
    const vtkIdType n = points->GetNumberOfPoints();
    positions.resize(3 * static_cast<std::size_t>(n));
    for (vtkIdType i = 0; i < n; ++i) {
        points->GetPoint(i, &positions[3 * static_cast<std::size_t>(i)]);
    }
    return positions;
}

bool buildMeshAdjacency(vtkPolyData* mesh, MeshAdjacency& adjacency)
{
    adjacency = MeshAdjacency{};
    const vtkIdType n = mesh != nullptr ? mesh->GetNumberOfPoints() : 0;
    if (n <= 0) {
        return false;
    }
    const auto count = static_cast<std::size_t>(n);

    // Every use of an edge is recorded at both of its points, duplicates included; the number of
    // times neighbour j appears in the list of i is then the number of uses of edge (i, j).
    std::vector<vtkIdType> start(count + 1, 0);
    forEachMeshEdge(mesh, n, [&start](vtkIdType a, vtkIdType b) {
        ++start[static_cast<std::size_t>(a) + 1];
        ++start[static_cast<std::size_t>(b) + 1];
    });
    for (std::size_t i = 0; i < count; ++i) {
        start[i + 1] += start[i];
    }
    std::vector<vtkIdType> uses(static_cast<std::size_t>(start[count]));
    {
        std::vector<vtkIdType> fill(start.begin(), start.end() - 1);
        forEachMeshEdge(mesh, n, [&uses, &fill](vtkIdType a, vtkIdType b) {
            uses[static_cast<std::size_t>(fill[static_cast<std::size_t>(a)]++)] = b;
            uses[static_cast<std::size_t>(fill[static_cast<std::size_t>(b)]++)] = a;
        });
    }

    const std::vector<double> positions = pointPositions(mesh);
    adjacency.boundary.assign(count, 0);
    adjacency.neighbourStart.assign(count + 1, 0);
    adjacency.neighbourIds.reserve(uses.size() / 2);
    for (std::size_t i = 0; i < count; ++i) {
        auto first = uses.begin() + start[i];
        auto last = uses.begin() + start[i + 1];
        std::sort(first, last);
        for (auto it = first; it != last;) {
            auto runEnd = std::find_if(it, last, [value = *it](vtkIdType id) { return id != value; });
            const vtkIdType j = *it;
            adjacency.neighbourIds.push_back(j);
            if (runEnd - it == 1) {
                adjacency.boundary[i] = 1;
                adjacency.boundary[static_cast<std::size_t>(j)] = 1;
            }
            if (static_cast<vtkIdType>(i) < j) {
                adjacency.edgeLengths.push_back(distance(positions, static_cast<vtkIdType>(i), j));
            }
            it = runEnd;
        }
        adjacency.neighbourStart[i + 1] = static_cast<vtkIdType>(adjacency.neighbourIds.size());
    }
    return !adjacency.edgeLengths.empty();
}

void umbrellaOffsets(const std::vector<double>& positions, const MeshAdjacency& adjacency,
                     std::vector<double>& perPoint, std::vector<double>& computed)
{
    const std::size_t count = adjacency.boundary.size();
    perPoint.assign(count, 0.0);
    computed.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const vtkIdType degree = adjacency.neighbourCount(static_cast<vtkIdType>(i));
        if (adjacency.boundary[i] != 0 || degree < 2) {
            continue;
        }
        double mean[3];
        neighbourMean(positions, adjacency, i, mean);
        const double* p = &positions[3 * i];
        const double dx = p[0] - mean[0];
        const double dy = p[1] - mean[1];
        const double dz = p[2] - mean[2];
        perPoint[i] = std::sqrt(dx * dx + dy * dy + dz * dz);
        computed.push_back(perPoint[i]);
    }
}

double medianOf(std::vector<double>& values)
{
    if (values.empty()) {
        return 0.0;
    }
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1) {
        return upper;
    }
    const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
    return 0.5 * (lower + upper);
}

double spikeThreshold(double medianEdgeLength, double medianOffset)
{
    return std::max(0.15 * medianEdgeLength, 3.0 * medianOffset);
}

void neighbourMean(const std::vector<double>& positions, const MeshAdjacency& adjacency, std::size_t i, double mean[3])
{
    mean[0] = mean[1] = mean[2] = 0.0;
    const vtkIdType degree = adjacency.neighbourCount(static_cast<vtkIdType>(i));
    if (degree <= 0) {
        return;
    }
    for (vtkIdType k = adjacency.neighbourStart[i]; k < adjacency.neighbourStart[i + 1]; ++k) {
        const double* q = &positions[3 * static_cast<std::size_t>(adjacency.neighbourIds[static_cast<std::size_t>(k)])];
        mean[0] += q[0];
        mean[1] += q[1];
        mean[2] += q[2];
    }
    for (int c = 0; c < 3; ++c) {
        mean[c] /= static_cast<double>(degree);
    }
}

} // namespace fendral::geometry::surface
