/*
 * Finds a short path between two points over a scanned surface and measures its length. An index
 * built once per surface holds a private copy, a vertex graph and search structures, and the
 * queries read from it. A path starts as the shortest chain of mesh edges between the vertices
 * nearest to the two points, is resampled evenly, and is then pulled taut while being projected
 * back onto the surface, so it can leave the edges and cross the faces. Where no such route is
 * found, the result is the straight segment.
 */
#include "geometry/measure/SurfacePath.h"

#include <vtkCellArray.h>
#include <vtkGenericCell.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <utility>

namespace fendral::geometry::measure {

namespace {

double pathDistance(const PathPoint& a, const PathPoint& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

double pathSquaredDistance(const PathPoint& a, const PathPoint& b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

SurfacePath straightSurfacePath(const PathPoint& p, const PathPoint& q)
{
    SurfacePath path;
    path.points = {p, q};
    path.length = pathDistance(p, q);
    return path;
}

} // namespace

// Everything is built from a deep copy, so later edits of the surface do not reach the index;
// matches() tells whether it is still current. With two points or fewer the work stops before the
// graph and the locators exist, and the closest-point queries then report no result.
SurfacePathIndex::SurfacePathIndex(vtkPolyData* surface)
    : source_(surface)
{
    if (!surface || !surface->GetPoints()) {
        return;
    }
    sourceTime_ = surface->GetMTime();
    pointCount_ = surface->GetNumberOfPoints();
    hasPolygons_ = surface->GetNumberOfPolys() > 0;
    if (pointCount_ <= 2) {
        return;
    }
    copy_ = vtkSmartPointer<vtkPolyData>::New();
    copy_->DeepCopy(surface);
    coordinates_.resize(static_cast<std::size_t>(pointCount_) * 3);
    vtkPoints* points = copy_->GetPoints();
    for (vtkIdType i = 0; i < pointCount_; ++i) {
        points->GetPoint(i, &coordinates_[static_cast<std::size_t>(i) * 3]);
    }

    // Undirected edges of every polygon and line, as a sorted adjacency without repeats.
    std::vector<std::pair<std::int64_t, std::int64_t>> edges;
    edges.reserve(static_cast<std::size_t>(copy_->GetNumberOfCells()) * 6);
    // A closed cell also gets the edge from its last id back to its first, which the modulo
    // supplies: a triangle 4,7,9 gives 4-7, 7-9 and 9-4. Repeated ids and ids outside the point
    // range are dropped, since the ids index arrays of pointCount_ entries later. Each edge is
    // stored in both directions, so a path may use it either way.
    const auto addCells = [&](vtkCellArray* cells, bool closed) {
        if (!cells) {
            return;
        }
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        for (cells->InitTraversal(); cells->GetNextCell(count, ids);) {
            const vtkIdType last = closed ? count : count - 1;
            for (vtkIdType k = 0; k < last; ++k) {
                const std::int64_t a = ids[k];
                const std::int64_t b = ids[(k + 1) % count];
                if (a == b || a < 0 || b < 0 || a >= pointCount_ || b >= pointCount_) {
                    continue;
                }
                edges.emplace_back(a, b);
                edges.emplace_back(b, a);
            }
        }
    };
    addCells(copy_->GetPolys(), true);
    addCells(copy_->GetStrips(), false);
    addCells(copy_->GetLines(), false);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    // Neighbours of v lie in neighbours_ from neighbourStart_[v] up to, not including,
    // neighbourStart_[v + 1]. Counts go one slot higher and are then summed: the pairs (0,1),
    // (0,2), (1,0), (2,0) give 0,2,1,1 and then 0,2,3,4. This works because the edges are sorted
    // by their first id, so copying the second ids in order fills the right ranges.
    neighbourStart_.assign(static_cast<std::size_t>(pointCount_) + 1, 0);
    for (const auto& edge : edges) {
        ++neighbourStart_[static_cast<std::size_t>(edge.first) + 1];
    }
    for (std::size_t i = 1; i < neighbourStart_.size(); ++i) {
        neighbourStart_[i] += neighbourStart_[i - 1];
    }
    neighbours_.resize(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i) {
        neighbours_[i] = edges[i].second;
    }

    if (hasPolygons_) {
        cellsOfPoints_.build(copy_);
    }
    pointLocator_ = vtkSmartPointer<vtkStaticPointLocator>::New();
    pointLocator_->SetDataSet(copy_);
    pointLocator_->BuildLocator();
    if (hasPolygons_) {
        cellLocator_ = vtkSmartPointer<vtkStaticCellLocator>::New();
        cellLocator_->SetDataSet(copy_);
        cellLocator_->BuildLocator();
    }
}

SurfacePathIndex::~SurfacePathIndex() = default;

// Changes just the identity that matches() compares; the copied geometry, the graph and the
// locators stay as built. The caller must therefore name a surface with the same geometry.
void SurfacePathIndex::describe(vtkPolyData* source, unsigned long time)
{
    source_ = source;
    sourceTime_ = time;
}

// Compares the pointer and the modification time, not the contents. Coordinates written in place
// without a Modified() call go unnoticed.
bool SurfacePathIndex::matches(vtkPolyData* surface) const
{
    return surface && surface == source_ && surface->GetMTime() == sourceTime_;
}

// There is no range check: id must be at least 0 and below pointCount_.
PathPoint SurfacePathIndex::point(std::int64_t id) const
{
    const double* p = &coordinates_[static_cast<std::size_t>(id) * 3];
    return {p[0], p[1], p[2]};
}

std::int64_t SurfacePathIndex::closestVertex(const PathPoint& p) const
{
    if (!pointLocator_) {
        return -1;
    }
    return pointLocator_->FindClosestPoint(p.data());
}

bool SurfacePathIndex::closestSurfacePoint(const PathPoint& p, PathPoint& out, double radius) const
{
    if (!cellLocator_) {
        return false;
    }
    vtkNew<vtkGenericCell> cell;
    vtkIdType cellId = -1;
    int subId = 0;
    double d2 = 0.0;
    // The radius is a first attempt, not a limit: if nothing lies within it, the unbounded search
    // below still answers, possibly from farther away. A radius of 0 or less goes straight there.
    if (radius > 0.0) {
        int inside = 0;
        PathPoint position = p;
        if (cellLocator_->FindClosestPointWithinRadius(position.data(), radius, out.data(), cell, cellId, subId, d2,
                                                       inside) &&
            cellId >= 0) {
            return true;
        }
    }
    cellLocator_->FindClosestPoint(p.data(), out.data(), cell, cellId, subId, d2);
    return cellId >= 0;
}

// Returns the vertex ids from start to goal, both included. Ids out of range or an unreachable
// goal give an empty path, and equal ids give a path of one vertex.
std::vector<std::int64_t> SurfacePathIndex::shortestEdgePath(std::int64_t from, std::int64_t to) const
{
    std::vector<std::int64_t> path;
    if (from < 0 || to < 0 || from >= pointCount_ || to >= pointCount_) {
        return path;
    }
    // A* with the straight pathDistance to the goal as its (admissible) estimate: the same
    // shortest length as Dijkstra, while exploring only a band around the straight line.
    const PathPoint goal = point(to);
    std::vector<double> cost(static_cast<std::size_t>(pointCount_), std::numeric_limits<double>::infinity());
    std::vector<std::int64_t> previous(static_cast<std::size_t>(pointCount_), -1);
    using Entry = std::pair<double, std::int64_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    cost[static_cast<std::size_t>(from)] = 0.0;
    open.emplace(pathDistance(point(from), goal), from);
    while (!open.empty()) {
        const auto [estimate, v] = open.top();
        open.pop();
        // The goal is settled when it is popped, not when it is first reached, because a cheaper
        // way to it may still be waiting in the queue.
        if (v == to) {
            break;
        }
        const double base = cost[static_cast<std::size_t>(v)];
        // The queue cannot lower an entry, so an improved vertex is queued again. Taking the
        // estimate off gives the cost at queueing time: an entry queued at 5 for a vertex since
        // improved to 4 is skipped. The small margin allows for rounding.
        if (estimate - pathDistance(point(v), goal) > base + 1e-12) {
            continue; // a stale entry
        }
        const PathPoint pv = point(v);
        for (std::int64_t k = neighbourStart_[static_cast<std::size_t>(v)];
             k < neighbourStart_[static_cast<std::size_t>(v) + 1]; ++k) {
            const std::int64_t u = neighbours_[static_cast<std::size_t>(k)];
            const PathPoint pu = point(u);
            const double next = base + pathDistance(pv, pu);
            if (next < cost[static_cast<std::size_t>(u)]) {
                cost[static_cast<std::size_t>(u)] = next;
                previous[static_cast<std::size_t>(u)] = v;
                open.emplace(next + pathDistance(pu, goal), u);
            }
        }
    }
    if (from != to && previous[static_cast<std::size_t>(to)] < 0) {
        return path;
    }
    // The start keeps previous at -1, since no route improves on its cost of 0, so the walk back
    // ends there.
    for (std::int64_t v = to; v >= 0; v = previous[static_cast<std::size_t>(v)]) {
        path.push_back(v);
        if (v == from) {
            break;
        }
    }
    std::reverse(path.begin(), path.end());
    return path;
}

namespace {

// The point of triangle abc nearest to p (regions of the triangle's Voronoi diagram).
PathPoint closestOnTriangle(const PathPoint& p, const PathPoint& a, const PathPoint& b, const PathPoint& c)
{
    const auto sub = [](const PathPoint& u, const PathPoint& v) {
        return PathPoint{u[0] - v[0], u[1] - v[1], u[2] - v[2]};
    };
    const auto dotOf = [](const PathPoint& u, const PathPoint& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
    const auto along = [](const PathPoint& origin, const PathPoint& direction, double t) {
        return PathPoint{origin[0] + t * direction[0], origin[1] + t * direction[1], origin[2] + t * direction[2]};
    };
    // The corner and edge regions are tested in turn, and the face is what remains, so the order
    // of the tests matters. d1 to d6 are the dot products of ab and ac with the vectors from each
    // corner to p; vc, vb and va have the sign of p's side of edges ab, ac and bc.
    const PathPoint ab = sub(b, a);
    const PathPoint ac = sub(c, a);
    const PathPoint ap = sub(p, a);
    const double d1 = dotOf(ab, ap);
    const double d2 = dotOf(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0) {
        return a;
    }
    const PathPoint bp = sub(p, b);
    const double d3 = dotOf(ab, bp);
    const double d4 = dotOf(ac, bp);
    if (d3 >= 0.0 && d4 <= d3) {
        return b;
    }
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
        // d1 - d3 equals the squared length of ab, so the quotient is the share of the edge. With
        // a (0,0,0), b (2,0,0), c (0,2,0) and p (1,-1,0), d1 is 2 and d3 is -2, giving 0.5 and the
        // point (1,0,0).
        return along(a, ab, d1 / (d1 - d3));
    }
    const PathPoint cp = sub(p, c);
    const double d5 = dotOf(ab, cp);
    const double d6 = dotOf(ac, cp);
    if (d6 >= 0.0 && d5 <= d6) {
        return c;
    }
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
        return along(a, ac, d2 / (d2 - d6));
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
        return along(b, sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
    }
    // Inside the face the three values become weights that sum to 1. For the same triangle and p
    // (0.5,0.5,3), va, vb and vc are 8, 4 and 4, so v and w are 0.25 and the result is
    // (0.5,0.5,0).
    const double denominator = 1.0 / (va + vb + vc);
    const double v = vb * denominator;
    const double w = vc * denominator;
    return {a[0] + ab[0] * v + ac[0] * w, a[1] + ab[1] * v + ac[1] * w, a[2] + ab[2] * v + ac[2] * w};
}

} // namespace

// cell is both hint and result: the caller keeps it per moving point, and -1 means no hint. With a
// hint, the cells sharing a corner with it are tried first, which avoids a full search for small
// moves. That answer is the nearest in this neighbourhood, not necessarily on the whole surface,
// so it is accepted only within reach; otherwise the locator searches everywhere. A cell met
// through several corners is merely tested again.
bool SurfacePathIndex::closestSurfacePointNear(const PathPoint& p, double reach, std::int64_t& cell,
                                               PathPoint& out) const
{
    const brushes::PointCells& links = cellsOfPoints_;
    if (cell >= 0 && cell < links.cellCount) {
        double best = std::numeric_limits<double>::infinity();
        std::int64_t bestCell = -1;
        PathPoint bestPoint{};
        for (std::int64_t k = links.cellStart[static_cast<std::size_t>(cell)];
             k < links.cellStart[static_cast<std::size_t>(cell) + 1]; ++k) {
            const std::int64_t corner = links.cellPoints[static_cast<std::size_t>(k)];
            if (corner < 0 || corner >= pointCount_) {
                continue;
            }
            for (std::int64_t j = links.start[static_cast<std::size_t>(corner)];
                 j < links.start[static_cast<std::size_t>(corner) + 1]; ++j) {
                const std::int64_t candidate = links.cells[static_cast<std::size_t>(j)];
                const std::int64_t first = links.cellStart[static_cast<std::size_t>(candidate)];
                const std::int64_t end = links.cellStart[static_cast<std::size_t>(candidate) + 1];
                if (end - first < 3) {
                    continue;
                }
                const PathPoint a = point(links.cellPoints[static_cast<std::size_t>(first)]);
                // Cells with more than three corners are split into a fan from the first one:
                // corners 0,1,2,3 give the triangles 0,1,2 and 0,2,3.
                for (std::int64_t t = first + 1; t + 1 < end; ++t) {
                    const PathPoint q = closestOnTriangle(p, a, point(links.cellPoints[static_cast<std::size_t>(t)]),
                                                          point(links.cellPoints[static_cast<std::size_t>(t + 1)]));
                    const double d = pathSquaredDistance(p, q);
                    if (d < best) {
                        best = d;
                        bestCell = candidate;
                        bestPoint = q;
                    }
                }
            }
        }
        if (bestCell >= 0 && best <= reach * reach) {
            cell = bestCell;
            out = bestPoint;
            return true;
        }
    }
    if (!cellLocator_) {
        return false;
    }
    vtkNew<vtkGenericCell> found;
    vtkIdType cellId = -1;
    int subId = 0;
    double d2 = 0.0;
    cellLocator_->FindClosestPoint(p.data(), out.data(), found, cellId, subId, d2);
    cell = cellId;
    return cellId >= 0;
}

double polylineLength(const std::vector<PathPoint>& points)
{
    double length = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        length += pathDistance(points[i - 1], points[i]);
    }
    return length;
}

// Gives n equal steps along the line, so n + 1 points, with both ends copied exactly; inner
// corners are generally not kept. An input that is too short, has no length or comes with n of 0
// or less is returned as it is. For x at 0, 3 and 10 with n = 2, the target 5 lies 2 into the
// second segment of length 7, so the ratio is 2/7 and x is 5.
std::vector<PathPoint> resamplePolyline(const std::vector<PathPoint>& points, int n)
{
    const double total = polylineLength(points);
    if (points.size() < 2 || n <= 0 || !(total > 0.0)) {
        return points;
    }
    std::vector<PathPoint> out;
    out.reserve(static_cast<std::size_t>(n) + 1);
    out.push_back(points.front());
    std::size_t segment = 1;
    double segmentStart = 0.0;
    for (int j = 1; j < n; ++j) {
        const double target = total * j / n;
        // Targets grow with j, so the search goes on from the last segment instead of starting
        // again. The bound on segment keeps rounding from running past the last point.
        while (segment + 1 < points.size() &&
               segmentStart + pathDistance(points[segment - 1], points[segment]) < target) {
            segmentStart += pathDistance(points[segment - 1], points[segment]);
            ++segment;
        }
        const double segmentLength = pathDistance(points[segment - 1], points[segment]);
        const double ratio = segmentLength > 0.0 ? std::clamp((target - segmentStart) / segmentLength, 0.0, 1.0) : 0.0;
        PathPoint p{};
        for (int k = 0; k < 3; ++k) {
            p[k] = points[segment - 1][k] + ratio * (points[segment][k] - points[segment - 1][k]);
        }
        out.push_back(p);
    }
    out.push_back(points.back());
    return out;
}

namespace {

// Sweeps of the taut-path relaxation until the largest move of a sweep is below 1e-6 of the
// length (at most 300 sweeps; on a noisy scan the projections keep jittering, so all 300 run).
void relaxSweeps(const SurfacePathIndex& index, std::vector<PathPoint>& path, double total)
{
    // A move is capped at half the mean spacing: a length of 100 in 20 segments allows 2.5. The
    // same value serves as reach for the projection.
    const double maxStep = 0.5 * total / static_cast<double>(path.size() - 1);
    std::vector<std::int64_t> cells(path.size(), -1);
    for (int sweep = 0; sweep < 300; ++sweep) {
        double largestMove = 0.0;
        // The two ends stay fixed. Each inner point goes half of the way to the midpoint of its
        // neighbours: between (0,0,0) and (2,0,0), the point (1,1,0) moves by (0,-0.5,0) before
        // projection. Points are updated in place, so the next one already sees the new position.
        // Where the projection finds nothing, the point stays put.
        for (std::size_t i = 1; i + 1 < path.size(); ++i) {
            PathPoint d{};
            double length = 0.0;
            for (int k = 0; k < 3; ++k) {
                d[k] = ((path[i - 1][k] + path[i + 1][k]) * 0.5 - path[i][k]) * 0.5;
                length += d[k] * d[k];
            }
            length = std::sqrt(length);
            if (length > maxStep) {
                for (int k = 0; k < 3; ++k) {
                    d[k] *= maxStep / length;
                }
            }
            const PathPoint moved{path[i][0] + d[0], path[i][1] + d[1], path[i][2] + d[2]};
            PathPoint onSurface{};
            // The point sat on the surface and moved at most maxStep: the surface is near.
            if (index.closestSurfacePointNear(moved, maxStep, cells[i], onSurface)) {
                largestMove = std::max(largestMove, pathDistance(onSurface, path[i]));
                path[i] = onSurface;
            }
        }
        if (largestMove < 1e-6 * total) {
            break;
        }
    }
}

} // namespace

std::vector<PathPoint> relaxPathOnSurface(const SurfacePathIndex& index, const std::vector<PathPoint>& points)
{
    const double total = polylineLength(points);
    if (!index.hasPolygons() || points.size() < 3 || !(total > 0.0)) {
        return points;
    }
    // The number of segments follows the edge path within bounds: 5 points become 20 segments,
    // giving a short path room to bend, and 1001 points become 400, which limits the cost of a
    // sweep.
    const int segments = std::clamp(static_cast<int>(points.size()) - 1, 20, 400);
    std::vector<PathPoint> path = resamplePolyline(points, segments);
    if (path.size() <= 2) {
        return points;
    }
    relaxSweeps(index, path, total);
    return path;
}

// Without a usable index, with both points nearest to the same vertex, or with no connection
// between the two vertices, the result is the straight segment, and overSurface is not set.
SurfacePath surfacePath(const SurfacePathIndex* index, const PathPoint& p, const PathPoint& q)
{
    if (!index || !index->usable()) {
        return straightSurfacePath(p, q);
    }
    const std::int64_t from = index->closestVertex(p);
    const std::int64_t to = index->closestVertex(q);
    if (from < 0 || to < 0 || from == to) {
        return straightSurfacePath(p, q);
    }
    const std::vector<std::int64_t> vertices = index->shortestEdgePath(from, to);
    if (vertices.size() < 2) {
        return straightSurfacePath(p, q);
    }
    std::vector<PathPoint> points;
    points.reserve(vertices.size());
    for (std::int64_t v : vertices) {
        points.push_back(index->point(v));
    }
    if (pathSquaredDistance(points.front(), p) > pathSquaredDistance(points.back(), p)) {
        std::reverse(points.begin(), points.end());
    }
    // The end vertices give way to p and q themselves, so the path starts and ends exactly where
    // asked. Relaxation keeps these ends, and the length is measured afterwards, on the final
    // points.
    points.front() = p;
    points.back() = q;
    SurfacePath path;
    path.points = relaxPathOnSurface(*index, points);
    path.length = polylineLength(path.points);
    path.overSurface = true;
    return path;
}

} // namespace fendral::geometry::measure
