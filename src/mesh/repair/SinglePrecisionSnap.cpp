#include "mesh/repair/SinglePrecisionSnap.h"

#include "mesh/holes/CellPointIteration.h"
#include "mesh/repair/SelfIntersectionRepair.h"
#include "mesh/repair/SelfIntersectionTest.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <array>
#include <cstring>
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
        const std::int64_t after = crossingPairsOf(again.mesh, againPairs);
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
