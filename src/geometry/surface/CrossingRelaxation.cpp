#include "geometry/surface/CrossingRelaxation.h"

#include "geometry/surface/NeighbourhoodNormals.h"
#include "mesh/geom/PointAdjacency.h"
#include "mesh/repair/SelfIntersectionTest.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace fendral::geometry::surface {

namespace {

constexpr int kRoundsAcrossOnly = 2;

// The corners of the triangle cells in the order the crossing test numbers them (vertices,
// lines, polygons, strips).
std::vector<std::array<vtkIdType, 3>> crossingTestTriangles(vtkPolyData* surface)
{
    std::vector<std::array<vtkIdType, 3>> triangles;
    for (vtkCellArray* cells : {surface->GetVerts(), surface->GetLines(), surface->GetPolys(), surface->GetStrips()}) {
        if (!cells) {
            continue;
        }
        auto it = vtk::TakeSmartPointer(cells->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            vtkIdType size = 0;
            const vtkIdType* ids = nullptr;
            it->GetCurrentCell(size, ids);
            if (size == 3) {
                triangles.push_back({ids[0], ids[1], ids[2]});
            }
        }
    }
    return triangles;
}

// The neighbours a point is relaxed toward: its rim neighbours when it lies on an open rim,
// else all of them.
std::vector<std::vector<vtkIdType>> relaxationNeighbours(const mesh::PointAdjacency& graph, std::vector<char>& onRim)
{
    const vtkIdType count = graph.pointCount();
    std::vector<std::vector<vtkIdType>> neighbours(static_cast<std::size_t>(count));
    onRim.assign(static_cast<std::size_t>(count), 0);
    for (vtkIdType i = 0; i < count; ++i) {
        std::vector<vtkIdType> all;
        std::vector<vtkIdType> rim;
        for (vtkIdType k = graph.offsets[static_cast<std::size_t>(i)];
             k < graph.offsets[static_cast<std::size_t>(i) + 1]; ++k) {
            all.push_back(graph.neighbours[static_cast<std::size_t>(k)]);
            if (graph.edgeUses[static_cast<std::size_t>(k)] == 1) {
                rim.push_back(graph.neighbours[static_cast<std::size_t>(k)]);
            }
        }
        onRim[static_cast<std::size_t>(i)] = rim.empty() ? 0 : 1;
        neighbours[static_cast<std::size_t>(i)] = rim.empty() ? std::move(all) : std::move(rim);
    }
    return neighbours;
}

std::vector<char> trianglesAtRegion(const std::vector<std::array<vtkIdType, 3>>& triangles,
                                    const std::vector<char>& inRegion)
{
    std::vector<char> touching(triangles.size(), 0);
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        for (const vtkIdType id : triangles[t]) {
            if (id >= 0 && static_cast<std::size_t>(id) < inRegion.size() && inRegion[static_cast<std::size_t>(id)]) {
                touching[t] = 1;
            }
        }
    }
    return touching;
}

void growRegion(std::vector<char>& inRegion, const mesh::PointAdjacency& graph, int rings)
{
    for (int ring = 0; ring < rings; ++ring) {
        std::vector<char> grown = inRegion;
        for (vtkIdType i = 0; i < graph.pointCount(); ++i) {
            if (!inRegion[static_cast<std::size_t>(i)]) {
                continue;
            }
            for (vtkIdType k = graph.offsets[static_cast<std::size_t>(i)];
                 k < graph.offsets[static_cast<std::size_t>(i) + 1]; ++k) {
                grown[static_cast<std::size_t>(graph.neighbours[static_cast<std::size_t>(k)])] = 1;
            }
        }
        inRegion.swap(grown);
    }
}

struct RelaxationMesh {
    std::vector<std::array<vtkIdType, 3>> triangles; // in the crossing test's order
    mesh::PointAdjacency graph;
    std::vector<std::vector<vtkIdType>> neighbours; // those each point is relaxed toward
    std::vector<char> onRim; // the point lies on an open rim
};

RelaxationMesh relaxationMesh(vtkPolyData* surface)
{
    RelaxationMesh relaxation;
    relaxation.triangles = crossingTestTriangles(surface);
    relaxation.graph = mesh::buildPointAdjacency(surface);
    relaxation.neighbours = relaxationNeighbours(relaxation.graph, relaxation.onRim);
    return relaxation;
}

std::vector<vtkIdType> regionPoints(const std::vector<char>& inRegion, const RelaxationMesh& relaxation,
                                    const std::vector<char>& held)
{
    const bool holds = held.size() == inRegion.size();
    std::vector<vtkIdType> region;
    for (std::size_t i = 0; i < inRegion.size(); ++i) {
        if (inRegion[i] && !relaxation.neighbours[i].empty() && !(holds && held[i])) {
            region.push_back(static_cast<vtkIdType>(i));
        }
    }
    return region;
}

std::vector<core::Vec3> positionsOf(vtkPoints* points)
{
    std::vector<core::Vec3> positions(static_cast<std::size_t>(points->GetNumberOfPoints()));
    for (std::size_t i = 0; i < positions.size(); ++i) {
        points->GetPoint(static_cast<vtkIdType>(i), positions[i].data());
    }
    return positions;
}

// p, or the point at most reach from anchor on the way from anchor to p.
core::Vec3 withinReach(const core::Vec3& p, const core::Vec3& anchor, double reach)
{
    const core::Vec3 away = p - anchor;
    const double length = core::length(away);
    return length > reach ? anchor + away * (reach / length) : p;
}

// Every region point moved toward the mean of its neighbours across its normal (the points
// marked in fully all the way), all at once per pass, and kept within maxMoveMm of its place in
// start; false when cancel was set (the points are then left as they were).
bool relaxRegion(vtkPoints* points, const RelaxationMesh& relaxation, const std::vector<vtkIdType>& region,
                 const std::vector<char>& fully, const CrossingRelaxationParams& params,
                 const std::vector<core::Vec3>& start, const std::atomic<bool>* cancel)
{
    const int passes = params.passesPerRound;
    const double normalRadiusMm = params.normalRadiusMm;
    const auto stopped = [cancel] { return cancel && cancel->load(); };
    const auto count = static_cast<std::size_t>(points->GetNumberOfPoints());
    const std::vector<std::array<vtkIdType, 3>>& triangles = relaxation.triangles;
    const std::vector<std::vector<vtkIdType>>& neighbours = relaxation.neighbours;
    std::vector<core::Vec3> positions = positionsOf(points);
    const std::vector<core::Vec3> normals = normalsOverNeighbourhood(
        positions, triangles, smoothedVertexNormals(positions, triangles, cancel), normalRadiusMm, cancel);
    if (stopped() || normals.size() != count) {
        return !stopped();
    }
    std::vector<core::Vec3> next(region.size());
    for (int pass = 0; pass < passes; ++pass) {
        if (stopped()) {
            return false;
        }
        for (std::size_t r = 0; r < region.size(); ++r) {
            const auto i = static_cast<std::size_t>(region[r]);
            const std::vector<vtkIdType>& around = neighbours[i];
            core::Vec3 mean{0.0, 0.0, 0.0};
            for (const vtkIdType j : around) {
                mean = mean + positions[static_cast<std::size_t>(j)];
            }
            const core::Vec3 move = mean * (1.0 / static_cast<double>(around.size())) - positions[i];
            core::Vec3 moved =
                fully[i] ? positions[i] + move : positions[i] + move - normals[i] * core::dot(move, normals[i]);
            if (relaxation.onRim[i]) {
                // Dropping the move along a tilted normal can push a rim point past its
                // neighbours (a neck rim rising up the head): a rim point stays within the box
                // of itself and its rim neighbours, so the rim never reaches beyond where it was.
                for (int axis = 0; axis < 3; ++axis) {
                    double low = positions[i][axis];
                    double high = low;
                    for (const vtkIdType j : around) {
                        low = std::min(low, positions[static_cast<std::size_t>(j)][axis]);
                        high = std::max(high, positions[static_cast<std::size_t>(j)][axis]);
                    }
                    moved[axis] = std::clamp(moved[axis], low, high);
                }
            }
            next[r] = withinReach(moved, start[i], params.maxMoveMm);
        }
        for (std::size_t r = 0; r < region.size(); ++r) {
            positions[static_cast<std::size_t>(region[r])] = next[r];
        }
    }
    for (const vtkIdType id : region) {
        points->SetPoint(id, positions[static_cast<std::size_t>(id)].data());
    }
    points->Modified();
    return true;
}

} // namespace

CrossingRelaxationResult relaxCrossingFolds(vtkPolyData* surface, const CrossingRelaxationParams& params,
                                            const std::atomic<bool>* cancel)
{
    CrossingRelaxationResult result;
    if (!surface || !surface->GetPoints() || surface->GetNumberOfPoints() == 0) {
        return result;
    }
    const auto stopped = [cancel] { return cancel && cancel->load(); };
    vtkPoints* points = surface->GetPoints();
    const auto count = static_cast<std::size_t>(points->GetNumberOfPoints());
    RelaxationMesh relaxation;
    const std::vector<std::array<vtkIdType, 3>>& triangles = relaxation.triangles;
    std::vector<char> inRegion(count, 0);
    // Corners of triangles that still cross after the first rounds: moved across the surface, a
    // point whose neighbours lie on both sides of it (a squashed pole's points stacked by the
    // noise) stays stacked, so these move all the way to their neighbours' mean.
    std::vector<char> fully(count, 0);
    std::vector<vtkIdType> region;
    std::vector<core::Vec3> start;
    // The positions of the round that crossed least so far: a relaxation that ends crossing more
    // than it began (a region grown over sharp rims, smoothed along them) is taken back to them.
    std::vector<core::Vec3> fewest;
    std::int64_t fewestPairs = 0;
    int ringsLeft = std::max(params.maxRegionRings, 0);
    const auto restore = [points](const std::vector<core::Vec3>& positions) {
        for (std::size_t i = 0; i < positions.size(); ++i) {
            points->SetPoint(static_cast<vtkIdType>(i), positions[i].data());
        }
        points->Modified();
    };

    for (int round = 0; round < std::max(params.maxRounds, 1); ++round) {
        // After a relaxation only the triangles at the moved points can cross anything new: every
        // triangle of a crossing pair had its corners in the region.
        std::vector<std::int64_t> pairs;
        const mesh::SelfIntersectionReport crossings =
            round == 0 ? mesh::detectSelfIntersections(surface, {}, &pairs, cancel)
                       : mesh::detectSelfIntersectionsTouching(surface, trianglesAtRegion(triangles, inRegion), &pairs);
        if (stopped()) {
            result.cancelled = true;
            return result;
        }
        ++result.rounds;
        if (round == 0) {
            result.crossingPairsBefore = crossings.intersectingPairs;
            if (crossings.intersectingPairs > 0) {
                start = positionsOf(points);
                fewest = start;
                fewestPairs = crossings.intersectingPairs;
            }
        } else if (crossings.intersectingPairs < fewestPairs) {
            fewest = positionsOf(points);
            fewestPairs = crossings.intersectingPairs;
        }
        result.crossingPairsAfter = crossings.intersectingPairs;
        if (crossings.intersectingPairs == 0 || round + 1 >= params.maxRounds) {
            break;
        }
        if (triangles.empty()) {
            relaxation = relaxationMesh(surface);
        }
        for (const std::int64_t t : pairs) {
            if (t < 0 || static_cast<std::size_t>(t) >= triangles.size()) {
                continue;
            }
            for (const vtkIdType id : triangles[static_cast<std::size_t>(t)]) {
                if (id >= 0 && static_cast<std::size_t>(id) < count) {
                    inRegion[static_cast<std::size_t>(id)] = 1;
                    if (round >= kRoundsAcrossOnly) {
                        fully[static_cast<std::size_t>(id)] = 1;
                    }
                }
            }
        }
        const int rings = std::min(std::max(params.ringsPerRound, 0), ringsLeft);
        ringsLeft -= rings;
        growRegion(inRegion, relaxation.graph, rings);
        region = regionPoints(inRegion, relaxation, params.held);
        result.pointsMoved = static_cast<vtkIdType>(region.size());

        if (!relaxRegion(points, relaxation, region, fully, params, start, cancel)) {
            result.cancelled = true;
            return result;
        }
    }
    if (result.crossingPairsAfter > fewestPairs) {
        restore(fewest);
        result.crossingPairsAfter = fewestPairs;
    }
    for (const vtkIdType id : region) {
        core::Vec3 now;
        points->GetPoint(id, now.data());
        result.largestMoveMm = std::max(result.largestMoveMm, core::distance(now, start[static_cast<std::size_t>(id)]));
    }
    return result;
}

} // namespace fendral::geometry::surface
