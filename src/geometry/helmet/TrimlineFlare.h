#pragma once

// The trim line of a helmet liner (the open rim of its dome-shaped inner surface) and the
// lip turned out along it: the rim as a closed loop of surface points, the loop's centroid,
// a reusable distance-to-the-rim field and the flare that bends a band along the rim outward,
// away from the head. Lengths in millimetres, angles in degrees. Pure geometry on the calling
// thread; no function changes its input surface. Failures come back as empty records or as
// the flare's Turkish error text, never as exceptions.

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class vtkCellLocator;
class vtkPolyData;
class vtkStaticPointLocator;

namespace fendral::tools::helmet::shell {

using TrimlinePoint = std::array<double, 3>;

// The longest boundary loop of a surface. An empty record (no ids, perimeter 0, count 0)
// means the surface has no usable boundary.
struct TrimlineLoop {
    std::vector<vtkIdType> ids; // walking order; the last point connects to the first
    std::vector<TrimlinePoint> points; // positions of ids
    double perimeterMm = 0.0; // closing edge included
    std::int32_t loopCount = 0; // boundary loops of at least three points
};

// Walks the edges used by exactly one polygon (polygons of three or more ids, strips
// ignored) into loops, starting at each point id in ascending order and always stepping to
// the smallest unvisited neighbour, so a pinch vertex where a boundary passes twice is walked
// deterministically. Returns the loop with the largest closed perimeter (the earlier one on a
// tie). Cost: one sort of all edges, then linear in the boundary.
TrimlineLoop extractTrimlineLoop(vtkPolyData* surface);

// Centroid of the closed polyline through the points: edge midpoints weighted by edge length,
// the closing edge included. (0, 0, 0) for no points, the first point when the polyline has
// no length.
TrimlinePoint loopCentroid(const std::vector<TrimlinePoint>& points);

// Distance from any position to a closed loop: exact to the loop's segments within the
// search radius, to the nearest loop point beyond it. Immutable after construction and shared
// through std::shared_ptr; its VTK locators answer one thread at a time.
class SolidTrimlineField {
public:
    // Built from fewer than two points, the polyline and both locators stay null. A
    // non-positive radius is stored as 0 and turns the exact search off.
    SolidTrimlineField(const std::vector<TrimlinePoint>& loopPoints, double searchRadius);

    // 1e30 when there is nothing to measure against. segmentId receives the segment (the one
    // starting at loop point segmentId) and t the position along it in [0, 1] when the exact
    // search found it, else -1 and 0.
    double distance(const double p[3], vtkIdType* segmentId = nullptr, double* t = nullptr) const;

    // The exact segment search alone: the distance when a segment lies within the search
    // radius, else a negative value (segmentId -1, t 0).
    double distanceWithinSearchRadius(const double p[3], vtkIdType* segmentId, double* t) const;

    double searchRadiusMm = 0.0;
    // Double-precision points, line cell i from point i to point (i + 1) mod n.
    vtkSmartPointer<vtkPolyData> polyline;
    vtkSmartPointer<vtkCellLocator> cellLocator; // over the segments, 4 cells per bucket
    vtkSmartPointer<vtkStaticPointLocator> pointLocator; // over the loop points
};

struct FlareParams {
    double angleDeg = 0.0; // turn of the lip
    double lengthMm = 0.0; // straight lip at full angle
    double bendMm = 0.0; // smooth bend leading into the lip
};

struct FlareResult {
    vtkSmartPointer<vtkPolyData> mesh; // the flare's own copy of the surface, moved
    bool ok = false; // at least one point moved
    std::int32_t movedPointCount = 0;
    double flareRimOffsetMm = 0.0; // mean displacement of the moved trim-line points
    double flareBandMm = 0.0; // max(bendMm, 0) + max(lengthMm, 0)
    std::string error; // Turkish; empty on success (and for a flare of no angle or band)
};

// Bends the band of the surface within flareBandMm of the trim line outward: the turn starts
// smoothly at the band's inner edge, reaches angleDeg after bendMm and runs straight for
// lengthMm up to the trim line. The frame along the loop is the outward normal (oriented by
// the bounding-box centre) and the tangent pointing out across the rim, both averaged along
// the loop over half the band either side, so a noisy, sliver-cut rim turns out without
// folding. The loop's ids must be point ids of the surface. On failure `error` names the
// reason and `mesh`, when already copied, is the unmoved copy. Cost: one normals filter, one
// segment locator over the loop and one locator query per surface point.
FlareResult applyTrimlineFlare(vtkPolyData* surface, const TrimlineLoop& loop, const FlareParams& params);

} // namespace fendral::tools::helmet::shell
