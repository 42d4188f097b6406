#pragma once

#include "mesh/geom/ConvexEnvelope.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class vtkPolyData;

// Plane cuts of triangle meshes and measures of the contours they give. Free functions that
// keep no state and run on the calling thread; the input mesh is never changed.

namespace fendral::geometry::helmet {

struct ContourRayHits {
    std::array<double, 3> negativeHit{0.0, 0.0, 0.0};
    std::array<double, 3> positiveHit{0.0, 0.0, 0.0};
};

using ContourPoint2D = std::array<double, 2>;

struct ContourHullMetrics {
    double perimeter = 0.0;
    double maxDiameter = 0.0;
    double minWidth = 0.0; // smallest caliper width over the hull's edges
    double area = 0.0;
    double equivalentDiameter = 0.0; // diameter of the circle of the same area
    int hullPointCount = 0;
    std::vector<ContourPoint2D> points; // the input, copied
    std::vector<ContourPoint2D> hull; // counter-clockwise, first point not repeated
};

// The part of one triangle on a cutting plane. Each end is named by the mesh element it lies
// on (cutEdgeKey of the edge it crosses, cutVertexKey of a corner on the plane), so segments
// of neighbouring triangles join exactly where they share that element, however their
// computed points differ in the last bits. Point ids must be below 2^32.
struct CutSegment {
    std::array<std::uint64_t, 2> on{};
    std::array<std::array<double, 3>, 2> point{};
};

std::uint64_t cutEdgeKey(std::int64_t a, std::int64_t b);
std::uint64_t cutVertexKey(std::int64_t v);

struct CutChain {
    std::vector<std::array<double, 3>> points; // a chain back at its start does not repeat it
    bool returns = false; // its last segment ends where its first begins
    bool closed = false; // returns, with at least 3 points
};

// Chains the segments end to end where their keys meet, in the order of each chain's lowest
// segment: an open chain from one free end to the other, a closed one (at least 3 points)
// from its lowest segment's first point in that segment's direction. Where more than two
// ends share a key they are paired in segment order and each pair joined. Every segment is
// in exactly one chain. O(n log n) in the segments.
std::vector<CutChain> chainCutSegments(const std::vector<CutSegment>& segments);

// Cuts every polygon (fanned) and triangle strip of the mesh with the plane and chains the cut
// segments (chainCutSegments) into one line cell of its own points per chain; a closed chain
// ends with its first point again, as does one that runs there and back. A corner within 1e-9 of the plane counts as on
// it; an edge lying in the plane is given by the triangle above it only. Never null: an empty polydata when the mesh is
// null or has fewer than 3 points, the normal is shorter than 1e-12 or the plane misses the mesh. Cost: one pass over
// the cells and a sort of the segments' ends.
vtkSmartPointer<vtkPolyData> sliceMeshToPolylines(vtkPolyData* mesh, const std::array<double, 3>& planeOrigin,
                                                  const std::array<double, 3>& planeNormal);

// Horizontal cuts (normal +z or -z) of one state of a mesh at any number of heights: the same
// polylines, point for point, as sliceMeshToPolylines, from an index of the triangles by height
// built once (one pass over the cells and memory of about 50 bytes a triangle), after which a
// cut reads only the thin band of triangles that can reach its height. The state is the mesh's
// modification times at construction: a mesh changed since (or another mesh) is cut the plain
// way. A mesh with a corner that is not finite is always cut the plain way. The mesh must
// outlive the slicer's use. Cuts may run on several threads at once.
class HorizontalSlicer {
public:
    // A slicer of no mesh: it cuts every mesh the plain way.
    HorizontalSlicer() = default;
    explicit HorizontalSlicer(vtkPolyData* mesh);

    // The mesh it was built for, unchanged since.
    bool builtFor(vtkPolyData* mesh) const;
    const vtkPolyData* mesh() const { return mesh_; }
    // The cut by the plane at height z whose normal points up (up > 0) or down (up < 0).
    vtkSmartPointer<vtkPolyData> cut(vtkPolyData* mesh, double z, double up = 1.0) const;

private:
    struct Index;
    const vtkPolyData* mesh_ = nullptr;
    std::uint64_t meshTime_ = 0;
    std::uint64_t pointsTime_ = 0;
    std::uint64_t pointDataTime_ = 0;
    std::shared_ptr<const Index> index_;
};

// The slicers of the last few meshes cut horizontally by one owner: a mesh changed since its
// slicer was built gets a new one. Not thread-safe; clear() forgets them all.
class HorizontalSlicerCache {
public:
    vtkSmartPointer<vtkPolyData> cut(vtkPolyData* mesh, double z, double up = 1.0);
    // Keeps a slicer built elsewhere (by a worker, say) until the next keep or clear, whatever
    // else is cut meanwhile: cuts of its mesh, while the mesh is in the state it was built
    // for, read its index instead of building one.
    void keep(HorizontalSlicer slicer);
    // Whether a slicer built for the mesh in its present state is at hand: a cut builds nothing.
    bool hasIndexFor(vtkPolyData* mesh) const;
    void clear();

private:
    static constexpr std::size_t kKept = 4;
    HorizontalSlicer kept_;
    std::vector<HorizontalSlicer> slicers_;
};

// On a contour of line cells (consecutive point pairs, no closing segment), the farthest
// crossing in the XY plane on each side of the centre along the direction (cos a, sin a);
// crossings lie at the centre's height. A side without a crossing keeps the centre.
ContourRayHits intersectContourWithRay(vtkSmartPointer<vtkPolyData> contour, const std::array<double, 3>& centre,
                                       double angleRadians);

// The convex hull of a section (mesh/geom/ConvexEnvelope.h); its length is
// mesh::geom::tapeCircumference.
using mesh::geom::convexHull2D;

// The convex hull of a 2D point list and its perimeter, largest diameter, smallest width,
// area and equivalent circle diameter. Fewer than 3 points give zeros and empty lists; points
// all on one line give a hull of 2 points and zero measures. Quadratic in the hull size.
ContourHullMetrics measureContourHull(const std::vector<ContourPoint2D>& points);

} // namespace fendral::geometry::helmet
