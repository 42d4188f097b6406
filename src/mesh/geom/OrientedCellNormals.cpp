#include "mesh/geom/OrientedCellNormals.h"

#include "mesh/repair/ParallelPasses.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkPolygon.h>
#include <vtkPriorityQueue.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace fendral::mesh::geom {

namespace {

vtkSmartPointer<vtkPolyData> throughVtkFilter(vtkPolyData* surface)
{
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(surface);
    normals->ComputeCellNormalsOn();
    normals->ComputePointNormalsOff();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->SplittingOff();
    normals->Update();
    vtkSmartPointer<vtkPolyData> output = normals->GetOutput();
    return output;
}

// Corners of every polygon (wound as they end up) and the polygons around each point in cell
// order, a polygon once per corner it has there, as VTK's cell links list them.
struct PolygonLinks {
    std::vector<vtkIdType> offsets;
    std::vector<vtkIdType> corners;
    std::vector<vtkIdType> linkOffsets;
    std::vector<vtkIdType> links;

    vtkIdType first(vtkIdType c) const { return offsets[static_cast<std::size_t>(c)]; }
    vtkIdType end(vtkIdType c) const { return offsets[static_cast<std::size_t>(c) + 1]; }
    void reverse(vtkIdType c) { std::reverse(corners.begin() + first(c), corners.begin() + end(c)); }
};

PolygonLinks polygonLinks(vtkCellArray* polys, vtkIdType pointCount)
{
    const vtkIdType cellCount = polys->GetNumberOfCells();
    PolygonLinks l;
    l.offsets.assign(static_cast<std::size_t>(cellCount) + 1, 0);
    l.corners.reserve(static_cast<std::size_t>(polys->GetNumberOfConnectivityIds()));
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < cellCount; ++c) {
        polys->GetCellAtId(c, ids);
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            l.corners.push_back(ids->GetId(k));
        }
        l.offsets[static_cast<std::size_t>(c) + 1] = static_cast<vtkIdType>(l.corners.size());
    }
    l.linkOffsets.assign(static_cast<std::size_t>(pointCount) + 1, 0);
    for (vtkIdType p : l.corners) {
        ++l.linkOffsets[static_cast<std::size_t>(p) + 1];
    }
    for (std::size_t p = 0; p < static_cast<std::size_t>(pointCount); ++p) {
        l.linkOffsets[p + 1] += l.linkOffsets[p];
    }
    l.links.resize(l.corners.size());
    std::vector<vtkIdType> fill(l.linkOffsets.begin(), l.linkOffsets.end() - 1);
    for (vtkIdType c = 0; c < cellCount; ++c) {
        for (vtkIdType k = l.first(c); k < l.end(c); ++k) {
            l.links[static_cast<std::size_t>(
                fill[static_cast<std::size_t>(l.corners[static_cast<std::size_t>(k)])]++)] = c;
        }
    }
    return l;
}

// Which polygons the traversal has reached, and how many.
struct Visits {
    std::vector<std::uint8_t> visited;
    vtkIdType count = 0;

    bool has(vtkIdType c) const { return visited[static_cast<std::size_t>(c)] != 0; }
    void add(vtkIdType c)
    {
        visited[static_cast<std::size_t>(c)] = 1;
        ++count;
    }
};

// The filter's traversal: from a seed, wave after wave; each unvisited polygon across an
// edge of a visited one is turned to run that edge the other way.
void windFrom(vtkIdType seed, PolygonLinks& l, Visits& visits)
{
    std::vector<vtkIdType> wave(1, seed);
    std::vector<vtkIdType> nextWave;
    while (!wave.empty()) {
        nextWave.clear();
        for (vtkIdType cell : wave) {
            const vtkIdType first = l.first(cell);
            const vtkIdType n = l.end(cell) - first;
            for (vtkIdType j = 0; j < n; ++j) {
                const vtkIdType p1 = l.corners[static_cast<std::size_t>(first + j)];
                const vtkIdType p2 = l.corners[static_cast<std::size_t>(first + (j + 1) % n)];
                for (vtkIdType k = l.linkOffsets[static_cast<std::size_t>(p1)];
                     k < l.linkOffsets[static_cast<std::size_t>(p1) + 1]; ++k) {
                    const vtkIdType neighbour = l.links[static_cast<std::size_t>(k)];
                    if (neighbour == cell || visits.has(neighbour)) {
                        continue;
                    }
                    const vtkIdType nFirst = l.first(neighbour);
                    const vtkIdType nCount = l.end(neighbour) - nFirst;
                    vtkIdType at = 0;
                    while (at < nCount && l.corners[static_cast<std::size_t>(nFirst + at)] != p2) {
                        ++at;
                    }
                    if (at == nCount) {
                        continue; // does not hold the edge
                    }
                    if (l.corners[static_cast<std::size_t>(nFirst + (at + 1) % nCount)] != p1) {
                        l.reverse(neighbour);
                    }
                    visits.add(neighbour);
                    nextWave.push_back(neighbour);
                }
            }
        }
        wave.swap(nextWave);
    }
}

// The next seed as the filter picks it: at the next point by x (from its own priority queue,
// its order among equal x included) with an unvisited polygon, the one whose normal has the
// largest |x|; reverse says it must be turned to face -x. -1 when no point is left.
vtkIdType nextSeed(vtkPriorityQueue* leftmost, vtkPoints* points, const PolygonLinks& l, const Visits& visits,
                   bool& reverse)
{
    vtkIdType seed = -1;
    reverse = false;
    while (seed < 0) {
        const vtkIdType point = leftmost->Pop();
        if (point < 0) {
            break;
        }
        double best = 0.0;
        for (vtkIdType k = l.linkOffsets[static_cast<std::size_t>(point)];
             k < l.linkOffsets[static_cast<std::size_t>(point) + 1]; ++k) {
            const vtkIdType cell = l.links[static_cast<std::size_t>(k)];
            if (visits.has(cell)) {
                continue;
            }
            const vtkIdType first = l.first(cell);
            double n[3];
            vtkPolygon::ComputeNormal(points, static_cast<int>(l.end(cell) - first), l.corners.data() + first, n);
            if (std::fabs(n[0]) > best) {
                best = std::fabs(n[0]);
                seed = cell;
                reverse = n[0] > 0.0;
            }
        }
    }
    return seed;
}

// The surface's points and data with the wound polygons and their normals.
vtkSmartPointer<vtkPolyData> woundWithNormals(vtkPolyData* surface, const PolygonLinks& l)
{
    vtkPoints* points = surface->GetPoints();
    const auto cellCount = static_cast<vtkIdType>(l.offsets.size() - 1);
    auto output = vtkSmartPointer<vtkPolyData>::New();
    output->SetPoints(points);
    output->GetPointData()->PassData(surface->GetPointData());
    output->GetCellData()->PassData(surface->GetCellData());
    vtkNew<vtkCellArray> wound;
    wound->AllocateExact(cellCount, static_cast<vtkIdType>(l.corners.size()));
    for (vtkIdType c = 0; c < cellCount; ++c) {
        wound->InsertNextCell(l.end(c) - l.first(c), l.corners.data() + l.first(c));
    }
    output->SetPolys(wound);
    vtkNew<vtkFloatArray> normals;
    normals->SetName("Normals");
    normals->SetNumberOfComponents(3);
    normals->SetNumberOfTuples(cellCount);
    mesh::forBlocks(0, cellCount, [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType c = begin; c < end; ++c) {
            const vtkIdType first = l.first(c);
            double n[3];
            vtkPolygon::ComputeNormal(points, static_cast<int>(l.end(c) - first), l.corners.data() + first, n);
            normals->SetTuple(c, n);
        }
    });
    output->GetCellData()->SetNormals(normals);
    return output;
}

} // namespace

vtkSmartPointer<vtkPolyData> orientedWithCellNormals(vtkPolyData* surface)
{
    if (!surface) {
        return nullptr;
    }
    vtkCellArray* polys = surface->GetPolys();
    const vtkIdType cellCount = polys ? polys->GetNumberOfCells() : 0;
    if (surface->GetNumberOfVerts() > 0 || surface->GetNumberOfLines() > 0 || surface->GetNumberOfStrips() > 0 ||
        cellCount == 0 || !surface->GetPoints()) {
        return throughVtkFilter(surface);
    }
    vtkPoints* points = surface->GetPoints();
    const vtkIdType pointCount = points->GetNumberOfPoints();
    PolygonLinks links = polygonLinks(polys, pointCount);
    Visits visits;
    visits.visited.assign(static_cast<std::size_t>(cellCount), 0);

    vtkNew<vtkPriorityQueue> leftmost;
    leftmost->Allocate(pointCount);
    for (vtkIdType p = 0; p < pointCount; ++p) {
        leftmost->Insert(points->GetPoint(p)[0], p);
    }
    while (visits.count < cellCount) {
        bool reverseSeed = false;
        const vtkIdType seed = nextSeed(leftmost, points, links, visits, reverseSeed);
        if (seed < 0) {
            break;
        }
        if (reverseSeed) {
            links.reverse(seed);
        }
        visits.add(seed);
        windFrom(seed, links, visits);
    }
    return woundWithNormals(surface, links);
}

} // namespace fendral::mesh::geom
