#pragma once

#include "geometry/brushes/LocalInflateEngine.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <vector>

class vtkPolyData;
class vtkStaticCellLocator;
class vtkStaticPointLocator;

namespace fendral::geometry::measure {

using PathPoint = std::array<double, 3>;

// The edge graph and the locators of one surface state, built once and reused by every
// path on it (a million-triangle scan takes a few hundred milliseconds to index, a path on
// the index a few milliseconds). It keeps its own copy of the points, so it stays valid
// while the surface changes; matches() tells whether it still describes the surface.
class SurfacePathIndex {
public:
    explicit SurfacePathIndex(vtkPolyData* surface);
    ~SurfacePathIndex();
    SurfacePathIndex(const SurfacePathIndex&) = delete;
    SurfacePathIndex& operator=(const SurfacePathIndex&) = delete;

    bool matches(vtkPolyData* surface) const;
    // Makes the index describe source at modification time (for an index built off the GUI
    // thread from a copy of source).
    void describe(vtkPolyData* source, unsigned long time);
    bool usable() const { return pointCount_ > 2; }
    bool hasPolygons() const { return hasPolygons_; }

    std::int64_t pointCount() const { return pointCount_; }
    PathPoint point(std::int64_t id) const;
    // The vertex nearest to p, -1 when there is none.
    std::int64_t closestVertex(const PathPoint& p) const;
    // The nearest point of the surface to p; false when there is none. With a radius, only
    // the surface within it is searched (much faster on a large mesh).
    bool closestSurfacePoint(const PathPoint& p, PathPoint& out, double radius = -1.0) const;
    // The same for a point that has moved at most reach from a surface point on cell: the
    // cells around that cell are searched first, the whole surface only when none of them
    // comes within reach. cell follows the point (-1: not known yet).
    bool closestSurfacePointNear(const PathPoint& p, double reach, std::int64_t& cell, PathPoint& out) const;
    // Vertices of the shortest path over the edges from one vertex to another, both
    // included; empty when they are not connected.
    std::vector<std::int64_t> shortestEdgePath(std::int64_t from, std::int64_t to) const;

private:
    vtkPolyData* source_ = nullptr;
    unsigned long sourceTime_ = 0;
    std::int64_t pointCount_ = 0;
    bool hasPolygons_ = false;
    vtkSmartPointer<vtkPolyData> copy_;
    vtkSmartPointer<vtkStaticPointLocator> pointLocator_;
    vtkSmartPointer<vtkStaticCellLocator> cellLocator_;
    std::vector<double> coordinates_;
    std::vector<std::int64_t> neighbourStart_;
    std::vector<std::int64_t> neighbours_;
    brushes::PointCells cellsOfPoints_;
};

struct SurfacePath {
    std::vector<PathPoint> points;
    double length = 0.0;
    // False when the path is the straight segment (no surface, or no way over it).
    bool overSurface = false;
};

double polylineLength(const std::vector<PathPoint>& points);

// n + 1 points at equal arc length along the polyline; unchanged for fewer than 2 points,
// n = 0 or a polyline of no length.
std::vector<PathPoint> resamplePolyline(const std::vector<PathPoint>& points, int n);

// Pulls an edge path taut on the surface: resampled to 20..400 segments, each interior
// point moved repeatedly toward the middle of its neighbours and back onto the surface.
// The ends never move.
std::vector<PathPoint> relaxPathOnSurface(const SurfacePathIndex& index, const std::vector<PathPoint>& points);

// The path over the surface from p to q (starting and ending exactly at them): the shortest
// edge path between their nearest vertices, relaxed. The straight segment when there is
// no index, the points share their nearest vertex, or the surface does not join them.
SurfacePath surfacePath(const SurfacePathIndex* index, const PathPoint& p, const PathPoint& q);

} // namespace fendral::geometry::measure
