#include "mesh/repair/SinglePrecisionSnap.h"

#include "mesh/holes/CellPointIteration.h"
#include "mesh/repair/SelfIntersectionRepair.h"
#include "mesh/repair/SelfIntersectionTest.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <vector>

namespace fendral::mesh {

namespace {

// Rounds followed by a repair at most; a repaired patch gets new corners that are rounded
// again, which may leave a fold of its own.
constexpr int kRepairRounds = 3;

struct FloatCorner {
    std::array<float, 3> xyz;
    bool operator==(const FloatCorner& other) const { return xyz == other.xyz; }
};

struct FloatCornerHash {
    std::size_t operator()(const FloatCorner& c) const
    {
        std::uint32_t bits[3];
        std::memcpy(bits, c.xyz.data(), sizeof(bits));
        std::uint64_t h = 1469598103934665603ull;
        for (std::uint32_t b : bits) {
            h = (h ^ b) * 1099511628211ull;
        }
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

struct Rounded {
    vtkSmartPointer<vtkPolyData> mesh;
    std::int64_t collapsed = 0;
};

// Every corner rounded to floats, corners at one rounded position made one point, and the
// triangles that then repeat a corner dropped.
Rounded roundAndWeld(vtkPolyData* surface)
{
    Rounded rounded;
    vtkPoints* source = surface->GetPoints();
    vtkCellArray* polys = surface->GetPolys();
    if (!source || !polys || polys->GetNumberOfCells() == 0) {
        return rounded;
    }
    const vtkIdType count = source->GetNumberOfPoints();
    std::unordered_map<FloatCorner, vtkIdType, FloatCornerHash> weld;
    weld.reserve(static_cast<std::size_t>(count));
    std::vector<vtkIdType> welded(static_cast<std::size_t>(count));
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (vtkIdType i = 0; i < count; ++i) {
        double p[3];
        source->GetPoint(i, p);
        const FloatCorner corner{{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])}};
        const auto [at, added] = weld.emplace(corner, points->GetNumberOfPoints());
        if (added) {
            points->InsertNextPoint(corner.xyz[0], corner.xyz[1], corner.xyz[2]);
        }
        welded[static_cast<std::size_t>(i)] = at->second;
    }
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    triangles->AllocateEstimate(polys->GetNumberOfCells(), 3);
    forEachCell(polys, [&](vtkIdType size, const vtkIdType* ids) {
        if (size != 3) {
            return;
        }
        const vtkIdType t[3] = {welded[static_cast<std::size_t>(ids[0])], welded[static_cast<std::size_t>(ids[1])],
                                welded[static_cast<std::size_t>(ids[2])]};
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) {
            ++rounded.collapsed;
            return;
        }
        triangles->InsertNextCell(3, t);
    });
    rounded.mesh = vtkSmartPointer<vtkPolyData>::New();
    rounded.mesh->SetPoints(points);
    rounded.mesh->SetPolys(triangles);
    return rounded;
}

std::int64_t crossingPairsOf(vtkPolyData* mesh, std::vector<std::int64_t>& pairs)
{
    pairs.clear();
    return detectSelfIntersections(mesh, {}, &pairs).intersectingPairs;
}

// A triangle by its three corner positions, in sorted order: whether two triangles cross
// depends on these alone (the crossing test welds corners by position).
using CornerPositions = std::array<double, 9>;

// The corner positions of every triangle cell, in cell order.
std::vector<CornerPositions> trianglePositions(vtkPolyData* mesh)
{
    std::vector<CornerPositions> triangles;
    vtkPoints* points = mesh->GetPoints();
    forEachCell(mesh->GetPolys(), [&](vtkIdType size, const vtkIdType* ids) {
        if (size != 3) {
            return;
        }
        std::array<std::array<double, 3>, 3> corners;
        for (int c = 0; c < 3; ++c) {
            points->GetPoint(ids[c], corners[c].data());
        }
        std::sort(corners.begin(), corners.end());
        CornerPositions key;
        for (int c = 0; c < 3; ++c) {
            std::copy(corners[c].begin(), corners[c].end(), key.begin() + 3 * c);
        }
        triangles.push_back(key);
    });
    return triangles;
}

// The triangles' indices in the order of their corner positions; empty when two triangles
// are at the same corner positions.
std::vector<std::int32_t> sortedOrder(const std::vector<CornerPositions>& triangles)
{
    std::vector<std::int32_t> order(triangles.size());
    std::iota(order.begin(), order.end(), 0);
    // Ties are refused below, so the parallel sort gives the one order there is.
    vtkSMPTools::Sort(order.begin(), order.end(),
                      [&triangles](std::int32_t a, std::int32_t b) { return triangles[a] < triangles[b]; });
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (triangles[order[i - 1]] == triangles[order[i]]) {
            return {};
        }
    }
    return order;
}

// The crossing pairs of edited, which a repair made from before (whose pairs are known) by
// replacing some triangles: the triangles at the corner positions of one of before are kept
// and cross as they did, so only the pairs of the others are tested. Every pair is tested
// when a surface holds two triangles at the same corner positions.
std::int64_t crossingPairsAfterEdit(vtkPolyData* before, const std::vector<std::int64_t>& beforePairs,
                                    vtkPolyData* edited, std::vector<std::int64_t>& pairs)
{
    const std::vector<CornerPositions> old = trianglePositions(before);
    const std::vector<CornerPositions> now = trianglePositions(edited);
    const std::vector<std::int32_t> oldOrder = sortedOrder(old);
    const std::vector<std::int32_t> nowOrder = sortedOrder(now);
    if (oldOrder.empty() != old.empty() || nowOrder.empty() != now.empty()) {
        return crossingPairsOf(edited, pairs);
    }
    std::vector<std::int64_t> nowOf(old.size(), -1);
    std::vector<char> replaced(now.size(), 1);
    for (std::size_t i = 0, j = 0; i < oldOrder.size() && j < nowOrder.size();) {
        const CornerPositions& o = old[static_cast<std::size_t>(oldOrder[i])];
        const CornerPositions& n = now[static_cast<std::size_t>(nowOrder[j])];
        if (o < n) {
            ++i;
        } else if (n < o) {
            ++j;
        } else {
            nowOf[static_cast<std::size_t>(oldOrder[i++])] = nowOrder[j];
            replaced[static_cast<std::size_t>(nowOrder[j++])] = 0;
        }
    }
    const std::int64_t touching = detectSelfIntersectionsTouching(edited, replaced, &pairs).intersectingPairs;
    std::vector<std::array<std::int64_t, 2>> all;
    all.reserve(pairs.size() / 2 + beforePairs.size() / 2);
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        all.push_back({pairs[i], pairs[i + 1]});
    }
    std::int64_t kept = 0;
    for (std::size_t i = 0; i + 1 < beforePairs.size(); i += 2) {
        const std::int64_t a = nowOf[static_cast<std::size_t>(beforePairs[i])];
        const std::int64_t b = nowOf[static_cast<std::size_t>(beforePairs[i + 1])];
        if (a >= 0 && b >= 0) {
            all.push_back({std::min(a, b), std::max(a, b)});
            ++kept;
        }
    }
    // In the order the whole test gives them, so the next repair groups them alike.
    std::sort(all.begin(), all.end());
    pairs.clear();
    for (const auto& pair : all) {
        pairs.push_back(pair[0]);
        pairs.push_back(pair[1]);
    }
    return touching + kept;
}

} // namespace

SinglePrecisionSnapResult snapToSinglePrecision(vtkPolyData* surface, const CrossingRepair& repair)
{
    SinglePrecisionSnapResult result;
    if (!surface || surface->GetNumberOfPoints() == 0) {
        return result;
    }
    Rounded rounded = roundAndWeld(surface);
    if (!rounded.mesh) {
        return result;
    }
    result.mesh = rounded.mesh;
    result.collapsedTriangles = rounded.collapsed;
    std::vector<std::int64_t> pairs;
    result.crossingPairsRounded = crossingPairsOf(rounded.mesh, pairs);
    result.crossingPairsAfter = result.crossingPairsRounded;
    for (int round = 0; round < kRepairRounds && result.crossingPairsAfter > 0; ++round) {
        const vtkSmartPointer<vtkPolyData> repaired =
            repair ? repair(result.mesh, pairs) : repairSelfIntersections(result.mesh).mesh;
        if (!repaired || repaired == result.mesh) {
            break; // nothing the repair could mend
        }
        Rounded again = roundAndWeld(repaired);
        if (!again.mesh) {
            break;
        }
        std::vector<std::int64_t> againPairs;
        const std::int64_t after = crossingPairsAfterEdit(result.mesh, pairs, again.mesh, againPairs);
        if (after >= result.crossingPairsAfter) {
            break;
        }
        result.mesh = again.mesh;
        result.collapsedTriangles += again.collapsed;
        result.crossingPairsAfter = after;
        pairs = std::move(againPairs);
    }
    return result;
}

} // namespace fendral::mesh
