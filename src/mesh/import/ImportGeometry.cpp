#include "mesh/import/ImportGeometry.h"

#include "mesh/holes/HoleFillPatch.h"
#include "mesh/holes/HoleFillSmoothing.h"
#include "mesh/holes/MedianEdgeLength.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkFillHolesFilter.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace fendral::mesh {

namespace import_analysis {

namespace {

std::uint64_t edgeKey(vtkIdType a, vtkIdType b)
{
    const auto lo = static_cast<std::uint64_t>(std::min(a, b));
    const auto hi = static_cast<std::uint64_t>(std::max(a, b));
    return (lo << 32) | (hi & 0xffffffffULL);
}

bool hasPolygons(vtkPolyData* mesh)
{
    return mesh && mesh->GetPolys() && mesh->GetPolys()->GetNumberOfCells() > 0 && mesh->GetPoints();
}

double distance(vtkPoints* points, vtkIdType a, vtkIdType b)
{
    double p[3];
    double q[3];
    points->GetPoint(a, p);
    points->GetPoint(b, q);
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

// Edges used by exactly one polygon, as undirected pairs (lower id first). Sorting plain
// 64-bit keys keeps this at one pass plus one sort of the polygon edges.
std::vector<std::pair<vtkIdType, vtkIdType>> boundaryEdges(vtkPolyData* mesh)
{
    std::vector<std::uint64_t> keys;
    vtkCellArray* polys = mesh->GetPolys();
    keys.reserve(static_cast<std::size_t>(polys->GetNumberOfConnectivityIds()));
    auto it = vtk::TakeSmartPointer(polys->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(count, ids);
        if (count < 3) {
            continue;
        }
        for (vtkIdType i = 0; i < count; ++i) {
            const vtkIdType a = ids[i];
            const vtkIdType b = ids[(i + 1) % count];
            if (a != b) {
                keys.push_back(edgeKey(a, b));
            }
        }
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::pair<vtkIdType, vtkIdType>> boundary;
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t j = i + 1;
        while (j < keys.size() && keys[j] == keys[i]) {
            ++j;
        }
        if (j - i == 1) {
            boundary.emplace_back(static_cast<vtkIdType>(keys[i] >> 32),
                                  static_cast<vtkIdType>(keys[i] & 0xffffffffULL));
        }
        i = j;
    }
    return boundary;
}

} // namespace

std::vector<BoundaryLoop> collectBoundaryLoops(vtkPolyData* mesh)
{
    std::vector<BoundaryLoop> loops;
    if (!hasPolygons(mesh)) {
        return loops;
    }
    const auto edges = boundaryEdges(mesh);
    if (edges.empty()) {
        return loops;
    }
    // Incidence lists of the boundary edges, in CSR form.
    std::vector<std::pair<vtkIdType, std::size_t>> incidence;
    incidence.reserve(edges.size() * 2);
    for (std::size_t e = 0; e < edges.size(); ++e) {
        incidence.emplace_back(edges[e].first, e);
        incidence.emplace_back(edges[e].second, e);
    }
    std::sort(incidence.begin(), incidence.end());
    auto firstIncidence = [&](vtkIdType point) {
        return std::lower_bound(incidence.begin(), incidence.end(), std::make_pair(point, std::size_t{0}));
    };

    std::vector<char> used(edges.size(), 0);
    vtkPoints* points = mesh->GetPoints();
    for (std::size_t start = 0; start < edges.size(); ++start) {
        if (used[start]) {
            continue;
        }
        used[start] = 1;
        BoundaryLoop loop;
        const vtkIdType origin = edges[start].first;
        vtkIdType current = edges[start].second;
        loop.pointIds.push_back(origin);
        loop.perimeter = distance(points, origin, current);
        bool closed = false;
        while (true) {
            if (current == origin) {
                closed = true;
                break;
            }
            loop.pointIds.push_back(current);
            std::size_t next = edges.size();
            for (auto inc = firstIncidence(current); inc != incidence.end() && inc->first == current; ++inc) {
                if (!used[inc->second]) {
                    next = inc->second;
                    break;
                }
            }
            if (next == edges.size()) {
                break; // a dead end at a non-manifold edge: not a loop
            }
            used[next] = 1;
            const vtkIdType other = edges[next].first == current ? edges[next].second : edges[next].first;
            loop.perimeter += distance(points, current, other);
            current = other;
        }
        if (closed && loop.pointIds.size() >= 3) {
            loops.push_back(std::move(loop));
        }
    }
    return loops;
}

HoleCounts countBoundaryLoops(vtkPolyData* mesh, double maxPerimeter)
{
    HoleCounts counts;
    for (const BoundaryLoop& loop : collectBoundaryLoops(mesh)) {
        if (maxPerimeter > 0.0 && loop.perimeter > maxPerimeter) {
            ++counts.openEnds;
        } else {
            ++counts.holes;
        }
    }
    return counts;
}

int countConnectedRegions(vtkPolyData* mesh)
{
    if (!hasPolygons(mesh)) {
        return 0;
    }
    const vtkIdType pointCount = mesh->GetNumberOfPoints();
    std::vector<vtkIdType> parent(static_cast<std::size_t>(pointCount));
    std::iota(parent.begin(), parent.end(), vtkIdType{0});
    std::vector<char> usedPoint(static_cast<std::size_t>(pointCount), 0);
    auto find = [&parent](vtkIdType x) {
        while (parent[x] != x) {
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    };
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(count, ids);
        if (count == 0) {
            continue;
        }
        usedPoint[ids[0]] = 1;
        const vtkIdType root = find(ids[0]);
        for (vtkIdType i = 1; i < count; ++i) {
            usedPoint[ids[i]] = 1;
            const vtkIdType other = find(ids[i]);
            if (other != root) {
                parent[other] = root;
            }
        }
    }
    int regions = 0;
    for (vtkIdType p = 0; p < pointCount; ++p) {
        if (usedPoint[p] && find(p) == p) {
            ++regions;
        }
    }
    return regions;
}

namespace {

vtkSmartPointer<vtkPolyData> cleanTriangulated(vtkPolyData* mesh)
{
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(mesh);
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(clean->GetOutputPort());
    triangles->Update();
    auto working = vtkSmartPointer<vtkPolyData>::New();
    working->ShallowCopy(triangles->GetOutput());
    return working;
}

vtkSmartPointer<vtkPolyData> fallbackPatch(vtkPolyData* working, double holeSize)
{
    auto fill = vtkSmartPointer<vtkFillHolesFilter>::New();
    fill->SetInputData(working);
    fill->SetHoleSize(holeSize);
    fill->Update();
    vtkPolyData* output = fill->GetOutput();
    if (!output || !output->GetPoints() || !output->GetPolys()) {
        return nullptr;
    }
    const vtkIdType before = working->GetPolys()->GetNumberOfCells();
    auto added = vtkSmartPointer<vtkCellArray>::New();
    auto it = vtk::TakeSmartPointer(output->GetPolys()->NewIterator());
    vtkIdType index = 0;
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell(), ++index) {
        if (index >= before) {
            vtkIdType count = 0;
            const vtkIdType* ids = nullptr;
            it->GetCurrentCell(count, ids);
            added->InsertNextCell(count, ids);
        }
    }
    if (added->GetNumberOfCells() == 0) {
        return nullptr;
    }
    auto patch = vtkSmartPointer<vtkPolyData>::New();
    patch->SetPoints(output->GetPoints());
    patch->SetPolys(added);
    return patch;
}

} // namespace

InteriorHolePatch buildInteriorHolePatch(vtkPolyData* mesh, double fallbackHoleSize, double maxLoopPerimeter)
{
    InteriorHolePatch result;
    if (!mesh) {
        result.errorText = "null input";
        return result;
    }
    const vtkSmartPointer<vtkPolyData> working = cleanTriangulated(mesh);
    if (working->GetNumberOfPoints() <= 3) {
        result.errorText = "empty mesh";
        return result;
    }
    const double targetEdge = medianEdgeLength(working);
    const std::vector<BoundaryLoop> loops = collectBoundaryLoops(working);
    if (loops.empty()) {
        return result;
    }
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    std::size_t skipped = 0;
    std::size_t filled = 0;
    for (const BoundaryLoop& loop : loops) {
        if (maxLoopPerimeter > 0.0 && loop.perimeter > maxLoopPerimeter) {
            ++skipped;
            continue;
        }
        const std::vector<vtkIdType> ids(loop.pointIds.begin(), loop.pointIds.end());
        HoleFillPatchResult patch = buildHoleFillPatch(working, ids, targetEdge, 20000);
        if (!patch.ok() || !patch.value) {
            continue;
        }
        smoothHoleFillInterior(patch.value, 24, 0.5, {});
        append->AddInputData(patch.value);
        ++filled;
    }
    if (filled > 0) {
        append->Update();
        auto patch = vtkSmartPointer<vtkPolyData>::New();
        patch->DeepCopy(append->GetOutput());
        patch->GetPointData()->RemoveArray(kHoleFillInteriorArray);
        result.patch = patch;
        return result;
    }
    if (skipped == loops.size()) {
        return result;
    }
    result.patch = fallbackPatch(working, fallbackHoleSize);
    return result;
}

vtkSmartPointer<vtkPolyData> mergeHolePatch(vtkPolyData* mesh, vtkPolyData* patch)
{
    if (!mesh || !patch) {
        return nullptr;
    }
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(mesh);
    append->AddInputData(patch);
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(append->GetOutputPort());
    clean->PointMergingOn();
    clean->ToleranceIsAbsoluteOff();
    clean->SetTolerance(1e-6);
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(clean->GetOutputPort());
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputConnection(triangles->GetOutputPort());
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOff();
    normals->SplittingOff();
    normals->Update();
    auto merged = vtkSmartPointer<vtkPolyData>::New();
    merged->DeepCopy(normals->GetOutput());
    merged->GetPointData()->RemoveArray(kHoleFillInteriorArray);
    return merged;
}

} // namespace import_analysis

} // namespace fendral::mesh
