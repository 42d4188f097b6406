#include "mesh/geom/OrientedCellNormals.h"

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
#include <vtkSMPTools.h>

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

    // Corners of every polygon (wound as they end up) and the polygons around each point in
    // cell order, a polygon once per corner it has there, as VTK's cell links list them.
    std::vector<vtkIdType> offsets(static_cast<std::size_t>(cellCount) + 1, 0);
    std::vector<vtkIdType> corners;
    corners.reserve(static_cast<std::size_t>(polys->GetNumberOfConnectivityIds()));
    {
        vtkNew<vtkIdList> ids;
        for (vtkIdType c = 0; c < cellCount; ++c) {
            polys->GetCellAtId(c, ids);
            for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
                corners.push_back(ids->GetId(k));
            }
            offsets[static_cast<std::size_t>(c) + 1] = static_cast<vtkIdType>(corners.size());
        }
    }
    std::vector<vtkIdType> linkOffsets(static_cast<std::size_t>(pointCount) + 1, 0);
    for (vtkIdType p : corners) {
        ++linkOffsets[static_cast<std::size_t>(p) + 1];
    }
    for (std::size_t p = 0; p < static_cast<std::size_t>(pointCount); ++p) {
        linkOffsets[p + 1] += linkOffsets[p];
    }
    std::vector<vtkIdType> links(corners.size());
    {
        std::vector<vtkIdType> fill(linkOffsets.begin(), linkOffsets.end() - 1);
        for (vtkIdType c = 0; c < cellCount; ++c) {
            for (vtkIdType k = offsets[static_cast<std::size_t>(c)]; k < offsets[static_cast<std::size_t>(c) + 1];
                 ++k) {
                links[static_cast<std::size_t>(
                    fill[static_cast<std::size_t>(corners[static_cast<std::size_t>(k)])]++)] = c;
            }
        }
    }
    const auto reverse = [&](vtkIdType c) {
        std::reverse(corners.begin() + offsets[static_cast<std::size_t>(c)],
                     corners.begin() + offsets[static_cast<std::size_t>(c) + 1]);
    };

    // The filter's traversal: from a seed, wave after wave; each unvisited polygon across an
    // edge of a visited one is turned to run that edge the other way.
    std::vector<std::uint8_t> visited(static_cast<std::size_t>(cellCount), 0);
    vtkIdType visitedCount = 0;
    std::vector<vtkIdType> wave;
    std::vector<vtkIdType> nextWave;
    const auto traverse = [&](vtkIdType seed) {
        wave.assign(1, seed);
        while (!wave.empty()) {
            nextWave.clear();
            for (vtkIdType cell : wave) {
                const vtkIdType first = offsets[static_cast<std::size_t>(cell)];
                const vtkIdType n = offsets[static_cast<std::size_t>(cell) + 1] - first;
                for (vtkIdType j = 0; j < n; ++j) {
                    const vtkIdType p1 = corners[static_cast<std::size_t>(first + j)];
                    const vtkIdType p2 = corners[static_cast<std::size_t>(first + (j + 1) % n)];
                    for (vtkIdType k = linkOffsets[static_cast<std::size_t>(p1)];
                         k < linkOffsets[static_cast<std::size_t>(p1) + 1]; ++k) {
                        const vtkIdType neighbour = links[static_cast<std::size_t>(k)];
                        if (neighbour == cell || visited[static_cast<std::size_t>(neighbour)]) {
                            continue;
                        }
                        const vtkIdType nFirst = offsets[static_cast<std::size_t>(neighbour)];
                        const vtkIdType nCount = offsets[static_cast<std::size_t>(neighbour) + 1] - nFirst;
                        vtkIdType l = 0;
                        while (l < nCount && corners[static_cast<std::size_t>(nFirst + l)] != p2) {
                            ++l;
                        }
                        if (l == nCount) {
                            continue; // does not hold the edge
                        }
                        if (corners[static_cast<std::size_t>(nFirst + (l + 1) % nCount)] != p1) {
                            reverse(neighbour);
                        }
                        visited[static_cast<std::size_t>(neighbour)] = 1;
                        ++visitedCount;
                        nextWave.push_back(neighbour);
                    }
                }
            }
            wave.swap(nextWave);
        }
    };

    // Seeds as the filter picks them: points by x through its own priority queue (its order
    // among equal x included); at the first point with an unvisited polygon, the one whose
    // normal has the largest |x|, turned to face -x.
    vtkNew<vtkPriorityQueue> leftmost;
    leftmost->Allocate(pointCount);
    for (vtkIdType p = 0; p < pointCount; ++p) {
        leftmost->Insert(points->GetPoint(p)[0], p);
    }
    while (visitedCount < cellCount) {
        vtkIdType seed = -1;
        bool reverseSeed = false;
        while (seed < 0) {
            const vtkIdType point = leftmost->Pop();
            if (point < 0) {
                break;
            }
            double best = 0.0;
            for (vtkIdType k = linkOffsets[static_cast<std::size_t>(point)];
                 k < linkOffsets[static_cast<std::size_t>(point) + 1]; ++k) {
                const vtkIdType cell = links[static_cast<std::size_t>(k)];
                if (visited[static_cast<std::size_t>(cell)]) {
                    continue;
                }
                const vtkIdType first = offsets[static_cast<std::size_t>(cell)];
                double n[3];
                vtkPolygon::ComputeNormal(points, static_cast<int>(offsets[static_cast<std::size_t>(cell) + 1] - first),
                                          corners.data() + first, n);
                if (std::fabs(n[0]) > best) {
                    best = std::fabs(n[0]);
                    seed = cell;
                    reverseSeed = n[0] > 0.0;
                }
            }
        }
        if (seed < 0) {
            break;
        }
        if (reverseSeed) {
            reverse(seed);
        }
        visited[static_cast<std::size_t>(seed)] = 1;
        ++visitedCount;
        traverse(seed);
    }

    auto output = vtkSmartPointer<vtkPolyData>::New();
    output->SetPoints(points);
    output->GetPointData()->PassData(surface->GetPointData());
    output->GetCellData()->PassData(surface->GetCellData());
    vtkNew<vtkCellArray> wound;
    wound->AllocateExact(cellCount, static_cast<vtkIdType>(corners.size()));
    for (vtkIdType c = 0; c < cellCount; ++c) {
        wound->InsertNextCell(offsets[static_cast<std::size_t>(c) + 1] - offsets[static_cast<std::size_t>(c)],
                              corners.data() + offsets[static_cast<std::size_t>(c)]);
    }
    output->SetPolys(wound);
    vtkNew<vtkFloatArray> normals;
    normals->SetName("Normals");
    normals->SetNumberOfComponents(3);
    normals->SetNumberOfTuples(cellCount);
    vtkSMPTools::For(0, cellCount, [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType c = begin; c < end; ++c) {
            const vtkIdType first = offsets[static_cast<std::size_t>(c)];
            double n[3];
            vtkPolygon::ComputeNormal(points, static_cast<int>(offsets[static_cast<std::size_t>(c) + 1] - first),
                                      corners.data() + first, n);
            normals->SetTuple(c, n);
        }
    });
    output->GetCellData()->SetNormals(normals);
    return output;
}

} // namespace fendral::mesh::geom
