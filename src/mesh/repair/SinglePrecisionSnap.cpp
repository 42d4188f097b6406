#include "mesh/repair/SinglePrecisionSnap.h"

#include "mesh/holes/CellPointIteration.h"
#include "mesh/repair/ParallelPasses.h"
#include "mesh/repair/SelfIntersectionRepair.h"
#include "mesh/repair/SelfIntersectionTest.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <vector>

namespace fendral::mesh {

namespace {

// Rounds followed by a repair at most; a repaired patch gets new corners that are rounded
// again, which may leave a fold of its own.
constexpr int kRepairRounds = 3;

using FloatCorner = std::array<float, 3>;

std::uint64_t hashOf(const FloatCorner& c)
{
    std::uint32_t bits[3];
    std::memcpy(bits, c.data(), sizeof(bits));
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint32_t b : bits) {
        h = (h ^ b) * 1099511628211ull;
    }
    return h ^ (h >> 29);
}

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
    // Corners rounded on the pool, then welded in id order through an open-addressed table
    // (a corner's point is the first id at its rounded position, as a serial weld gives).
    std::vector<FloatCorner> corners(static_cast<std::size_t>(count));
    std::vector<std::uint64_t> hashes(static_cast<std::size_t>(count));
    mesh::forBlocks(0, count, [&](vtkIdType first, vtkIdType last) {
        double p[3];
        for (vtkIdType i = first; i < last; ++i) {
            source->GetPoint(i, p);
            corners[static_cast<std::size_t>(i)] = {static_cast<float>(p[0]), static_cast<float>(p[1]),
                                                    static_cast<float>(p[2])};
            hashes[static_cast<std::size_t>(i)] = hashOf(corners[static_cast<std::size_t>(i)]);
        }
    });
    std::size_t tableSize = 16;
    while (tableSize < 2 * static_cast<std::size_t>(count)) {
        tableSize *= 2;
    }
    std::vector<vtkIdType> table(tableSize, -1); // a kept corner's index into corners
    std::vector<vtkIdType> welded(static_cast<std::size_t>(count));
    std::vector<vtkIdType> kept;
    kept.reserve(static_cast<std::size_t>(count));
    for (vtkIdType i = 0; i < count; ++i) {
        const FloatCorner& corner = corners[static_cast<std::size_t>(i)];
        const std::uint64_t hash = hashes[static_cast<std::size_t>(i)];
        std::size_t slot = static_cast<std::size_t>(hash) & (tableSize - 1);
        for (;;) {
            const vtkIdType at = table[slot];
            if (at < 0) {
                table[slot] = i;
                welded[static_cast<std::size_t>(i)] = static_cast<vtkIdType>(kept.size());
                kept.push_back(i);
                break;
            }
            // Equal positions with equal bits: +0 and -0 stay apart, as does NaN.
            if (hashes[static_cast<std::size_t>(at)] == hash && corners[static_cast<std::size_t>(at)] == corner) {
                welded[static_cast<std::size_t>(i)] = welded[static_cast<std::size_t>(at)];
                break;
            }
            slot = (slot + 1) & (tableSize - 1);
        }
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(static_cast<vtkIdType>(kept.size()));
    auto* xyz = static_cast<double*>(points->GetVoidPointer(0));
    mesh::forBlocks(0, static_cast<vtkIdType>(kept.size()), [&](vtkIdType first, vtkIdType last) {
        for (vtkIdType k = first; k < last; ++k) {
            const FloatCorner& corner = corners[static_cast<std::size_t>(kept[static_cast<std::size_t>(k)])];
            for (int axis = 0; axis < 3; ++axis) {
                xyz[3 * k + axis] = corner[static_cast<std::size_t>(axis)];
            }
        }
    });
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
// depends on these alone (the crossing test welds corners by position). Only rounded surfaces
// are indexed, whose corners are floats held in doubles: kept as floats they compare and order
// exactly as the doubles do, in half the memory.
using CornerPositions = std::array<float, 9>;

CornerPositions sortedCorners(vtkPoints* points, const vtkIdType* ids)
{
    std::array<std::array<double, 3>, 3> corners;
    for (int c = 0; c < 3; ++c) {
        points->GetPoint(ids[c], corners[c].data());
    }
    std::sort(corners.begin(), corners.end());
    CornerPositions key;
    for (int c = 0; c < 3; ++c) {
        for (int axis = 0; axis < 3; ++axis) {
            key[static_cast<std::size_t>(3 * c + axis)] =
                static_cast<float>(corners[static_cast<std::size_t>(c)][static_cast<std::size_t>(axis)]);
        }
    }
    return key;
}

// The corner positions of every triangle cell, in cell order.
std::vector<CornerPositions> trianglePositions(vtkPolyData* mesh)
{
    std::vector<CornerPositions> triangles;
    vtkPoints* points = mesh->GetPoints();
    vtkCellArray* polys = mesh->GetPolys();
    if (polys->IsHomogeneous() == 3) {
        // Every cell a triangle: cell c is triangle c, so the cells are read on the pool.
        triangles.resize(static_cast<std::size_t>(polys->GetNumberOfCells()));
        vtkDataArray* connectivity = polys->GetConnectivityArray();
        mesh::forBlocks(0, polys->GetNumberOfCells(), [&](vtkIdType first, vtkIdType last) {
            for (vtkIdType c = first; c < last; ++c) {
                vtkIdType ids[3];
                for (int k = 0; k < 3; ++k) {
                    ids[k] = static_cast<vtkIdType>(connectivity->GetComponent(3 * c + k, 0));
                }
                triangles[static_cast<std::size_t>(c)] = sortedCorners(points, ids);
            }
        });
        return triangles;
    }
    forEachCell(polys, [&](vtkIdType size, const vtkIdType* ids) {
        if (size == 3) {
            triangles.push_back(sortedCorners(points, ids));
        }
    });
    return triangles;
}

// The triangles' corner positions and their indices in the order of those positions; order
// is empty when two triangles are at the same corner positions.
struct IndexedTriangles {
    std::vector<CornerPositions> positions;
    std::vector<std::int32_t> order;
};

IndexedTriangles indexedTriangles(vtkPolyData* mesh)
{
    IndexedTriangles indexed;
    indexed.positions = trianglePositions(mesh);
    const std::vector<CornerPositions>& triangles = indexed.positions;
    std::vector<std::int32_t>& order = indexed.order;
    order.resize(triangles.size());
    std::iota(order.begin(), order.end(), 0);
    // Ties are refused below, so the parallel sort gives the one order there is.
    vtkSMPTools::Sort(order.begin(), order.end(),
                      [&triangles](std::int32_t a, std::int32_t b) { return triangles[a] < triangles[b]; });
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (triangles[order[i - 1]] == triangles[order[i]]) {
            order.clear();
            break;
        }
    }
    return indexed;
}

// The crossing pairs of edited, which a repair made from before (whose pairs are known) by
// replacing some triangles: the triangles at the corner positions of one of before are kept
// and cross as they did, so only the pairs of the others are tested. Every pair is tested
// when a surface holds two triangles at the same corner positions. before is given indexed
// (indexedTriangles), and so is edited on return.
std::int64_t crossingPairsAfterEdit(const IndexedTriangles& before, const std::vector<std::int64_t>& beforePairs,
                                    vtkPolyData* edited, IndexedTriangles& now, std::vector<std::int64_t>& pairs)
{
    now = indexedTriangles(edited);
    const std::vector<CornerPositions>& old = before.positions;
    const std::vector<std::int32_t>& oldOrder = before.order;
    const std::vector<std::int32_t>& nowOrder = now.order;
    if (oldOrder.empty() != old.empty() || nowOrder.empty() != now.positions.empty()) {
        return crossingPairsOf(edited, pairs);
    }
    std::vector<std::int64_t> nowOf(old.size(), -1);
    std::vector<char> replaced(now.positions.size(), 1);
    for (std::size_t i = 0, j = 0; i < oldOrder.size() && j < nowOrder.size();) {
        const CornerPositions& o = old[static_cast<std::size_t>(oldOrder[i])];
        const CornerPositions& n = now.positions[static_cast<std::size_t>(nowOrder[j])];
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

SinglePrecisionSnapResult snapToSinglePrecision(vtkSmartPointer<vtkPolyData> surface, const CrossingRepair& repair)
{
    SinglePrecisionSnapResult result;
    if (!surface || surface->GetNumberOfPoints() == 0) {
        return result;
    }
    Rounded rounded = roundAndWeld(surface);
    // Let go before the crossing test: a surface handed over alone is freed here.
    surface = nullptr;
    if (!rounded.mesh) {
        return result;
    }
    result.mesh = rounded.mesh;
    result.collapsedTriangles = rounded.collapsed;
    std::vector<std::int64_t> pairs;
    result.crossingPairsRounded = crossingPairsOf(rounded.mesh, pairs);
    result.crossingPairsAfter = result.crossingPairsRounded;
    // The surface a round starts from, indexed once: the next round's is the one this round's
    // test indexed.
    IndexedTriangles indexed;
    bool isIndexed = false;
    for (int round = 0; round < kRepairRounds && result.crossingPairsAfter > 0; ++round) {
        vtkSmartPointer<vtkPolyData> repaired =
            repair ? repair(result.mesh, pairs) : repairSelfIntersections(result.mesh).mesh;
        if (!repaired || repaired == result.mesh) {
            break; // nothing the repair could mend
        }
        Rounded again = roundAndWeld(repaired);
        repaired = nullptr;
        if (!again.mesh) {
            break;
        }
        std::vector<std::int64_t> againPairs;
        if (!isIndexed) {
            indexed = indexedTriangles(result.mesh);
            isIndexed = true;
        }
        IndexedTriangles againIndexed;
        const std::int64_t after = crossingPairsAfterEdit(indexed, pairs, again.mesh, againIndexed, againPairs);
        if (after >= result.crossingPairsAfter) {
            break;
        }
        indexed = std::move(againIndexed);
        result.mesh = again.mesh;
        result.collapsedTriangles += again.collapsed;
        result.crossingPairsAfter = after;
        pairs = std::move(againPairs);
    }
    return result;
}

} // namespace fendral::mesh
