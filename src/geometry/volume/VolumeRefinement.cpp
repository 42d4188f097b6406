/*
 * Measures how finely a surface is sampled and splits triangle edges that are too long for a
 * wanted length. The measurement pass yields a median, a longest and a target edge length; the
 * refinement uses the longest one to return early when no polygon side exceeds the limit.
 * Otherwise the surface becomes plain arrays of points and triangles, and each pass collects the
 * long edges, appends one midpoint per edge and rebuilds the triangle list. Neighbouring triangles
 * look up the same midpoint, so a shared edge is split alike on both sides.
 */
#include "geometry/volume/VolumeRefinement.h"

#include "core/geometry/Vec3.h"
#include "geometry/volume/TriangleArrays.h"
#include "mesh/repair/ParallelPasses.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace fendral::geometry::volume {

using surface::GeometryJobControl;

namespace {

using Point = core::Vec3;
using Triangle = std::array<vtkIdType, 3>;

// A pass halves every edge over the limit, so twelve passes bring the pieces of an edge up to 4096
// times the limit down to it.
constexpr int kMaxPasses = 12;
// Stop requests are polled at triangle 0 and then every 65536 triangles, so even a small mesh
// checks twice in each splitting pass.
constexpr std::size_t kCancelStride = 1u << 16;

double lengthOf(const std::vector<Point>& points, vtkIdType a, vtkIdType b)
{
    return core::distance(points[static_cast<std::size_t>(a)], points[static_cast<std::size_t>(b)]);
}

// Fills both arrays from a triangulated copy; false means there are too many points for the edge
// keys, and the caller then hands back its input.
bool readTriangles(vtkPolyData* surface, std::vector<Point>& points, std::vector<Triangle>& triangles)
{
    vtkNew<vtkTriangleFilter> triangulate;
    triangulate->SetInputData(surface);
    triangulate->PassVertsOff();
    triangulate->PassLinesOff();
    triangulate->Update();
    vtkPolyData* output = triangulate->GetOutput();
    points.resize(static_cast<std::size_t>(output->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < output->GetNumberOfPoints(); ++i) {
        output->GetPoint(i, points[static_cast<std::size_t>(i)].data());
    }
    triangles.clear();
    triangles.reserve(static_cast<std::size_t>(output->GetNumberOfPolys()));
    auto cells = vtk::TakeSmartPointer(output->GetPolys()->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCurrentCell(size, ids);
        if (size == 3) {
            triangles.push_back({ids[0], ids[1], ids[2]});
        }
    }
    // The edge keys pack two ids into 32 bits each.
    return points.size() < (std::size_t{1} << 31);
}

// The split of one triangle (a, b, c) whose edges ab, bc, ca have the midpoints m[0..2]
// (-1 where the edge stays whole); every piece keeps the winding of (a, b, c).
void splitTriangle(const Triangle& t, const std::array<vtkIdType, 3>& m, const std::vector<Point>& points,
                   std::vector<Triangle>& out)
{
    // Each non-negative midpoint counts as one split edge, and a triangle with n of them becomes n
    // + 1 pieces.
    const int marked = (m[0] >= 0) + (m[1] >= 0) + (m[2] >= 0);
    if (marked == 0) {
        out.push_back(t);
        return;
    }
    if (marked == 3) {
        out.push_back({t[0], m[0], m[2]});
        out.push_back({m[0], t[1], m[1]});
        out.push_back({m[2], m[1], t[2]});
        out.push_back({m[0], m[1], m[2]});
        return;
    }
    // Rotate so that corner r starts the split edge (one split) or the whole edge is the
    // one before corner r (two splits): edges r and r + 1 are then the split ones.
    int r = 0;
    if (marked == 1) {
        while (m[static_cast<std::size_t>(r)] < 0) {
            ++r;
        }
    } else {
        // With m = {5, -1, 7} the whole edge is bc: r moves past 0 and 1 and stops at 2, so a is
        // t[2], b is t[0], ab is 7 and bc is 5.
        while (m[static_cast<std::size_t>((r + 2) % 3)] >= 0) {
            ++r;
        }
    }
    const vtkIdType a = t[static_cast<std::size_t>(r)];
    const vtkIdType b = t[static_cast<std::size_t>((r + 1) % 3)];
    const vtkIdType c = t[static_cast<std::size_t>((r + 2) % 3)];
    const vtkIdType ab = m[static_cast<std::size_t>(r)];
    if (marked == 1) {
        out.push_back({a, ab, c});
        out.push_back({ab, b, c});
        return;
    }
    const vtkIdType bc = m[static_cast<std::size_t>((r + 1) % 3)];
    // This piece cuts off the corner between the two split edges; what remains is a quad.
    out.push_back({ab, b, bc});
    // The quad a, ab, bc, c split along its shorter diagonal.
    if (lengthOf(points, a, bc) <= lengthOf(points, ab, c)) {
        out.push_back({a, ab, bc});
        out.push_back({a, bc, c});
    } else {
        out.push_back({a, ab, c});
        out.push_back({ab, bc, c});
    }
}

} // namespace

// The target is at least the wall. Without a usable edge it is the wall alone, which is why it is
// set before the early returns.
VolumeSampling measureVolumeSampling(vtkPolyData* surface, double thinnestWall)
{
    VolumeSampling sampling;
    // A negative, infinite or NaN wall counts as 0.
    const double wall = std::isfinite(thinnestWall) ? std::max(thinnestWall, 0.0) : 0.0;
    sampling.targetEdgeLength = wall;
    if (!surface || !surface->GetPolys() || surface->GetNumberOfPolys() == 0) {
        return sampling;
    }
    // Each corner's edge to the next corner of its polygon, measured side by side on the pool in
    // the corner's slot (the slots of polygons under three corners, and edges of no finite
    // length, are left out): the median and the longest are the same whatever the order.
    vtkPoints* points = surface->GetPoints();
    std::vector<double> lengths;
    surface->GetPolys()->Visit([&](auto& cells) {
        const vtkIdType count = cells.GetNumberOfCells();
        lengths.resize(static_cast<std::size_t>(cells.GetConnectivity()->GetNumberOfValues()));
        mesh::forBlocks(0, count, [&](vtkIdType first, vtkIdType last) {
            for (vtkIdType c = first; c < last; ++c) {
                const vtkIdType size = cells.GetCellSize(c);
                const vtkIdType begin = cells.GetBeginOffset(c);
                const auto* ids = cells.GetConnectivity()->GetPointer(begin);
                for (vtkIdType k = 0; k < size; ++k) {
                    double length = std::numeric_limits<double>::quiet_NaN();
                    if (size >= 3) {
                        Point a;
                        Point b;
                        // This overload writes into the caller's own a and b; the one returning a
                        // pointer uses a buffer inside the point array that parallel blocks would
                        // overwrite.
                        points->GetPoint(static_cast<vtkIdType>(ids[k]), a.data());
                        points->GetPoint(static_cast<vtkIdType>(ids[(k + 1) % size]), b.data());
                        length = core::distance(a, b);
                    }
                    lengths[static_cast<std::size_t>(begin + k)] = length;
                }
            }
        });
    });
    // NaN has to go before the selection below, because it has no consistent order under the
    // less-than comparison.
    lengths.erase(std::remove_if(lengths.begin(), lengths.end(), [](double length) { return !std::isfinite(length); }),
                  lengths.end());
    if (lengths.empty()) {
        return sampling;
    }
    // An even count takes the upper of the two middle values: 1, 2, 3, 4 gives 3. An edge shared
    // by two polygons counts twice.
    const auto middle = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2);
    std::nth_element(lengths.begin(), middle, lengths.end());
    sampling.medianEdgeLength = *middle;
    // After nth_element nothing before the middle is larger than it, so the maximum lies in the
    // upper half.
    sampling.longestEdgeLength = *std::max_element(middle, lengths.end());
    sampling.targetEdgeLength = std::max(wall, kOwnDetailFactor * sampling.medianEdgeLength);
    return sampling;
}

// Returns the surface itself when there is nothing to split, null when stopped, and otherwise a
// new mesh built from positions and triangles alone, without the surface's data arrays.
vtkSmartPointer<vtkPolyData> refineLongEdges(vtkPolyData* surface, double edgeLength, std::int64_t maxTriangles,
                                             const GeometryJobControl& control)
{
    // The negated comparison also catches a NaN edge length.
    if (!surface || !(edgeLength > 0.0) || surface->GetNumberOfPolys() == 0) {
        return surface;
    }
    if (measureVolumeSampling(surface, 0.0).longestEdgeLength <= edgeLength) {
        return surface;
    }
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    if (!readTriangles(surface, points, triangles)) {
        return surface;
    }
    std::vector<std::uint64_t> longEdges;
    std::vector<Triangle> next;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        control.report(pass * 100 / kMaxPasses);
        longEdges.clear();
        std::int64_t piecesAfter = 0;
        for (std::size_t i = 0; i < triangles.size(); ++i) {
            if (i % kCancelStride == 0 && control.stopRequested()) {
                return nullptr;
            }
            const Triangle& t = triangles[i];
            for (int k = 0; k < 3; ++k) {
                const vtkIdType a = t[static_cast<std::size_t>(k)];
                const vtkIdType b = t[static_cast<std::size_t>((k + 1) % 3)];
                if (lengthOf(points, a, b) > edgeLength) {
                    longEdges.push_back(undirectedEdgeKey(a, b));
                    // Counted per triangle, before duplicates are removed: two triangles sharing
                    // their only long edge give 2 + 2 = 4 pieces.
                    ++piecesAfter;
                }
            }
            ++piecesAfter;
        }
        // The budget is checked before anything is split, so the result is that of the last
        // complete pass and may still hold long edges.
        if (longEdges.empty() || piecesAfter > maxTriangles) {
            break;
        }
        std::sort(longEdges.begin(), longEdges.end());
        // An edge shared by two triangles was pushed twice; one key must remain so that both get
        // the same midpoint.
        longEdges.erase(std::unique(longEdges.begin(), longEdges.end()), longEdges.end());
        const std::size_t firstNew = points.size();
        // New ids go into the edge keys of the next pass, so they must fit the same 32-bit halves.
        if (firstNew + longEdges.size() >= (std::size_t{1} << 31)) {
            break;
        }
        // Growing the array once up front keeps the references a and b valid in the loop, and the
        // midpoints are in place when splitTriangle compares diagonals.
        points.resize(firstNew + longEdges.size());
        for (std::size_t e = 0; e < longEdges.size(); ++e) {
            const Point& a = points[static_cast<std::size_t>(longEdges[e] >> 32)];
            const Point& b = points[static_cast<std::size_t>(longEdges[e] & 0xffffffffu)];
            points[firstNew + e] = (a + b) * 0.5;
        }
        auto midpoint = [&](vtkIdType a, vtkIdType b) -> vtkIdType {
            // Must be the same test as in the collecting loop, so that the edges split here are
            // those with a midpoint.
            if (!(lengthOf(points, a, b) > edgeLength)) {
                return -1;
            }
            const std::uint64_t key = undirectedEdgeKey(a, b);
            const auto it = std::lower_bound(longEdges.begin(), longEdges.end(), key);
            if (it == longEdges.end() || *it != key) {
                return -1;
            }
            // A key's rank in the sorted list is its point's offset: with firstNew at 100, the
            // third key gives point 102.
            return static_cast<vtkIdType>(firstNew + static_cast<std::size_t>(it - longEdges.begin()));
        };
        next.clear();
        next.reserve(static_cast<std::size_t>(piecesAfter));
        for (std::size_t i = 0; i < triangles.size(); ++i) {
            if (i % kCancelStride == 0 && control.stopRequested()) {
                return nullptr;
            }
            const Triangle& t = triangles[i];
            splitTriangle(t, {midpoint(t[0], t[1]), midpoint(t[1], t[2]), midpoint(t[2], t[0])}, points, next);
        }
        triangles.swap(next);
    }
    control.report(100);
    return polyDataFromTriangles(points, triangles);
}

} // namespace fendral::geometry::volume
