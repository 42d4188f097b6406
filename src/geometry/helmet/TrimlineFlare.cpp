/*
 * Bends the open rim of a surface outwards into a lip. extractTrimlineLoop chains the boundary
 * edges into loops and picks the longest. applyTrimlineFlare takes such a loop, works out a normal
 * and a tangent at each of its points, tabulates the course of a bent strip and shifts the mesh
 * points near the loop along it. SolidTrimlineField links the two: the segment it finds for a mesh
 * point is also the index of the frame to use. The loop must come from the mesh being bent, since
 * its ids index that mesh while its points feed the distance field.
 */
#include "geometry/helmet/TrimlineFlare.h"

#include "core/geometry/Vec3.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellLocator.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace fendral::tools::helmet::shell {

namespace {

using core::Vec3;
using TrimlineEdgeKey = std::pair<vtkIdType, vtkIdType>;

// flareProfile fills its table at this step and bendTheBand turns an arc length into a table index
// with it, so both must use the same value.
constexpr double kFlareProfileStepMm = 0.01;
// Stands for "no loop to measure to"; it is large but finite, so comparing it with a real distance
// still works.
constexpr double kFlareNoDistance = 1e30;
constexpr double kFlarePi = 3.14159265358979323846;

// The unordered edges used by exactly one polygon of three or more ids, ascending. Edges are
// bucketed by their smaller end (a counting sort over the point ids), so each bucket holds
// the few larger ends of one point and is sorted on its own: linear in the edges instead of
// one sort of them all.
std::vector<TrimlineEdgeKey> trimlineBoundaryEdges(vtkPolyData* surface)
{
    std::vector<TrimlineEdgeKey> once;
    vtkCellArray* polys = surface->GetPolys();
    const vtkIdType pointCount = surface->GetNumberOfPoints();
    if (!polys || pointCount == 0)
        return once;
    // The edges are walked twice, once to count and once to store. Both walks must see the same
    // ones, or the second would overrun its buckets, so the skipping of short cells and of edges
    // from a point to itself sits in this shared helper.
    const auto forEachEdge = [polys](auto&& visit) {
        auto cells = vtk::TakeSmartPointer(polys->NewIterator());
        for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
            vtkIdType size = 0;
            const vtkIdType* ids = nullptr;
            cells->GetCurrentCell(size, ids);
            if (size <= 2)
                continue;
            for (vtkIdType j = 0; j < size; ++j) {
                const vtkIdType u = ids[j];
                const vtkIdType v = ids[(j + 1) % size];
                if (u != v)
                    visit(std::min(u, v), std::max(u, v));
            }
        }
    };
    // Counts are entered one place further on, so the running sum turns them into start positions.
    // For the edges (0,1), (0,2), (1,2) over three points, 0 2 1 0 becomes 0 2 3 3: bucket 0 spans
    // places 0 to 1, bucket 1 place 2, and bucket 2 is empty.
    std::vector<vtkIdType> bucketStart(static_cast<std::size_t>(pointCount) + 1, 0);
    forEachEdge([&bucketStart](vtkIdType low, vtkIdType) { ++bucketStart[static_cast<std::size_t>(low) + 1]; });
    for (std::size_t i = 1; i < bucketStart.size(); ++i)
        bucketStart[i] += bucketStart[i - 1];
    // The next free place in each bucket. It is a separate copy because bucketStart is still
    // needed to find the buckets' limits afterwards.
    std::vector<vtkIdType> fill(bucketStart.begin(), bucketStart.end() - 1);
    std::vector<vtkIdType> highEnds(static_cast<std::size_t>(bucketStart.back()));
    forEachEdge([&fill, &highEnds](vtkIdType low, vtkIdType high) {
        highEnds[static_cast<std::size_t>(fill[static_cast<std::size_t>(low)]++)] = high;
    });
    // Going through the low ends in order, with each bucket sorted, yields the edges ascending as
    // pairs; the binary search in extractTrimlineLoop depends on that order.
    for (vtkIdType low = 0; low < pointCount; ++low) {
        const auto first = highEnds.begin() + bucketStart[static_cast<std::size_t>(low)];
        const auto last = highEnds.begin() + bucketStart[static_cast<std::size_t>(low) + 1];
        std::sort(first, last);
        for (auto it = first; it != last;) {
            auto end = std::next(it);
            while (end != last && *end == *it)
                ++end;
            // A run of equal high ends is one edge met by several polygons. High ends 4, 7, 7, 9
            // in the bucket of point 2 leave (2,4) and (2,9) as boundary, while (2,7) is shared.
            if (end - it == 1)
                once.emplace_back(low, *it);
            it = end;
        }
    }
    return once;
}

// The last point is joined back to the first, so the list must not repeat its start. An empty list
// or a single point gives 0.
double trimlineClosedLength(const std::vector<TrimlinePoint>& points)
{
    double total = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i)
        total += core::distance(points[i], points[(i + 1) % points.size()]);
    return total;
}

// Boundary neighbours of every boundary point, ascending, in a compact table indexed by the
// point's rank among the boundary points.
struct TrimlineBoundaryGraph {
    std::vector<vtkIdType> pointIds; // ascending
    std::vector<std::vector<vtkIdType>> neighbours; // per entry of pointIds

    // Only meaningful for an id that is in pointIds: for another id, lower_bound gives the place
    // of the next larger one, or one past the end.
    std::size_t rankOf(vtkIdType id) const
    {
        return static_cast<std::size_t>(std::lower_bound(pointIds.begin(), pointIds.end(), id) - pointIds.begin());
    }
};

TrimlineBoundaryGraph trimlineBoundaryGraph(const std::vector<TrimlineEdgeKey>& edges)
{
    TrimlineBoundaryGraph graph;
    for (const TrimlineEdgeKey& edge : edges) {
        graph.pointIds.push_back(edge.first);
        graph.pointIds.push_back(edge.second);
    }
    // Ranks exist only once the ids are sorted and free of duplicates, which is why the neighbours
    // are filled in by a second walk over the edges.
    std::sort(graph.pointIds.begin(), graph.pointIds.end());
    graph.pointIds.erase(std::unique(graph.pointIds.begin(), graph.pointIds.end()), graph.pointIds.end());
    graph.neighbours.resize(graph.pointIds.size());
    for (const TrimlineEdgeKey& edge : edges) {
        graph.neighbours[graph.rankOf(edge.first)].push_back(edge.second);
        graph.neighbours[graph.rankOf(edge.second)].push_back(edge.first);
    }
    // Ascending neighbours make the walk in extractTrimlineLoop repeatable: at a fork it takes the
    // smallest id first.
    for (auto& list : graph.neighbours)
        std::sort(list.begin(), list.end());
    return graph;
}

// The result has length 1 or 0, so callers can recognise a failed direction by a length below 0.5.
Vec3 flareNormalisedOrZero(const Vec3& v)
{
    const double l = core::length(v);
    return l < 1e-12 ? Vec3{0.0, 0.0, 0.0} : v * (1.0 / l);
}

bool flareFinite(const Vec3& v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// The part of v across the unit direction n.
Vec3 flareAcross(const Vec3& v, const Vec3& n)
{
    return v - n * core::dot(v, n);
}

// Shortening along the tangent (U) and rise along the normal (V) of a strip bent by the
// angle profile, tabulated every 0.01 mm of arc length from the band's inner edge.
struct FlareProfile {
    std::vector<double> u;
    std::vector<double> v;
    std::size_t steps = 0;
};

// Follows the strip by arc length s. Where it leans by theta(s), a short piece ds covers
// cos(theta) ds along the tangent and rises sin(theta) ds, so u sums cos(theta) - 1 and v sums
// sin(theta). With 30 degrees, no bend and a 10 mm band, the rim ends at u = -1.34 and v = 5.
FlareProfile flareProfile(double angleRad, double bendMm, double bandMm)
{
    FlareProfile profile;
    // Rounded up, so the table reaches the full band: 0.025 mm gives 3 steps, the last of them cut
    // short.
    profile.steps = static_cast<std::size_t>(std::ceil(bandMm / kFlareProfileStepMm));
    profile.u.assign(profile.steps + 1, 0.0);
    profile.v.assign(profile.steps + 1, 0.0);
    const auto theta = [&](double s) {
        if (bendMm <= 1e-9)
            return angleRad;
        // The lean grows smoothly over the bend: none at x = 0, half the angle at 0.5, all of it
        // at 1, where it stays for the rest of the band. Its slope is zero at both ends, so the
        // curvature starts and stops without a jump. Without a bend, the full angle applies from
        // the inner edge on.
        const double x = std::clamp(s / bendMm, 0.0, 1.0);
        return angleRad * (3.0 - 2.0 * x) * x * x;
    };
    for (std::size_t k = 1; k <= profile.steps; ++k) {
        const double s0 = static_cast<double>(k - 1) * kFlareProfileStepMm;
        double s1 = static_cast<double>(k) * kFlareProfileStepMm;
        if (bandMm <= s1)
            s1 = bandMm;
        const double t0 = theta(s0);
        const double t1 = theta(s1);
        const double half = (s1 - s0) / 2.0;
        // Trapezoid rule: the mean of the integrand at both ends times the step's length. Entry 0
        // stays zero, so the inner edge of the band does not move.
        profile.u[k] = profile.u[k - 1] + ((std::cos(t1) - 1.0) + (std::cos(t0) - 1.0)) * half;
        profile.v[k] = profile.v[k - 1] + (std::sin(t1) + std::sin(t0)) * half;
    }
    return profile;
}

// Outward normal N and outward tangent T across the rim at every loop point.
struct FlareFrames {
    std::vector<Vec3> normal;
    std::vector<Vec3> tangent;
};

// Each frame replaced by the length-weighted mean of the frames within halfWindowMm along the
// loop on either side (each point weighs half its two edges), twice. A scan's trim line comes
// with a normal and a tangent per point that the noise and the cut's slivers turn by tens of
// degrees from one point to the next, half a millimetre apart; the lip moves the rim by a few
// millimetres along them, so frames that turn faster than the points lie apart fold it.
void smoothFlareFrames(FlareFrames& frames, const std::vector<TrimlinePoint>& loop, double halfWindowMm)
{
    const std::size_t n = frames.normal.size();
    // Too few points, or a loop that does not match the frames, leaves the frames as they are.
    if (n < 3 || loop.size() != n) {
        return;
    }
    std::vector<double> edge(n);
    for (std::size_t k = 0; k < n; ++k) {
        const TrimlinePoint& a = loop[k];
        const TrimlinePoint& b = loop[(k + 1) % n];
        // edge[k] runs from point k to the one after it, the last one back to point 0.
        edge[k] = core::distance(Vec3{a[0], a[1], a[2]}, Vec3{b[0], b[1], b[2]});
    }
    std::vector<double> weight(n);
    for (std::size_t k = 0; k < n; ++k) {
        // The floor keeps a weight positive where points coincide, so such a frame still counts a
        // little.
        weight[k] = std::max(0.5 * (edge[(k + n - 1) % n] + edge[k]), 1e-9);
    }
    for (int pass = 0; pass < 2; ++pass) {
        // Results go to a copy, so every point of a pass averages the frames of the pass before
        // and not a mixture of old and new ones.
        FlareFrames next = frames;
        for (std::size_t k = 0; k < n; ++k) {
            Vec3 normalSum = frames.normal[k] * weight[k];
            Vec3 tangentSum = frames.tangent[k] * weight[k];
            // Forwards and backwards from k until the window or the loop is used up.
            double ahead = 0.0;
            double behind = 0.0;
            std::size_t taken = 1;
            // The two walks grow from k without gaps, so taken reaches n just when they meet, and
            // no frame is added twice. In a loop of four with a wide window, step 1 takes both
            // neighbours, step 2 takes the opposite point forwards, and the backward walk then
            // finds taken at 4.
            for (std::size_t step = 1; taken < n; ++step) {
                bool grew = false;
                const std::size_t forward = (k + step) % n;
                ahead += edge[(k + step - 1) % n];
                if (ahead <= halfWindowMm && taken < n) {
                    normalSum = normalSum + frames.normal[forward] * weight[forward];
                    tangentSum = tangentSum + frames.tangent[forward] * weight[forward];
                    ++taken;
                    grew = true;
                }
                // edge[backward] joins this point to the one visited before it on this side, so it
                // is the stretch just walked. Distances never shrink, so a side that has left the
                // window stays out.
                const std::size_t backward = (k + n - step % n) % n;
                behind += edge[backward];
                if (behind <= halfWindowMm && taken < n) {
                    normalSum = normalSum + frames.normal[backward] * weight[backward];
                    tangentSum = tangentSum + frames.tangent[backward] * weight[backward];
                    ++taken;
                    grew = true;
                }
                if (!grew) {
                    break;
                }
            }
            const double normalLength = core::length(normalSum);
            // Normals that cancel out leave no direction, so the point keeps the one it had.
            const Vec3 normal = normalLength < 1e-12 ? frames.normal[k] : normalSum * (1.0 / normalLength);
            next.normal[k] = normal;
            // A mean of tangents is in general not perpendicular to the mean normal, so the part
            // along that normal is taken out before the length is set to 1.
            const Vec3 tangent = flareAcross(tangentSum, normal);
            const double tangentLength = core::length(tangent);
            next.tangent[k] = tangentLength < 1e-12 ? frames.tangent[k] : tangent * (1.0 / tangentLength);
        }
        frames = std::move(next);
    }
}

} // namespace

// Walks the boundary from edge to edge, using each one once, and returns the loop with the
// greatest perimeter. Chains of fewer than three points are dropped and are not part of loopCount.
TrimlineLoop extractTrimlineLoop(vtkPolyData* surface)
{
    TrimlineLoop best;
    if (!surface || surface->GetNumberOfPoints() == 0 || !surface->GetPolys())
        return best;
    const std::vector<TrimlineEdgeKey> edges = trimlineBoundaryEdges(surface);
    if (edges.empty())
        return best;
    const TrimlineBoundaryGraph graph = trimlineBoundaryGraph(edges);
    // Edges are marked, not points: where two openings touch in one point, the walk must be able
    // to pass that point again.
    std::vector<char> visited(edges.size(), 0);
    // Finds an edge by binary search, so edges must stay ascending and the pair must be one of
    // them; neighbours from the graph always are.
    const auto edgeIndex = [&edges](vtkIdType a, vtkIdType b) {
        const TrimlineEdgeKey key{std::min(a, b), std::max(a, b)};
        return static_cast<std::size_t>(std::lower_bound(edges.begin(), edges.end(), key) - edges.begin());
    };
    const auto firstUnvisited = [&](vtkIdType from) -> vtkIdType {
        for (vtkIdType next : graph.neighbours[graph.rankOf(from)]) {
            if (!visited[edgeIndex(from, next)])
                return next;
        }
        return -1;
    };

    // Each step uses up an edge, so the walk ends by itself; this is a second bound on it.
    const vtkIdType stepLimit = 2 * surface->GetNumberOfPoints();
    std::vector<std::vector<vtkIdType>> loops;
    for (vtkIdType start : graph.pointIds) {
        if (firstUnvisited(start) < 0)
            continue;
        std::vector<vtkIdType> loop{start};
        vtkIdType current = start;
        vtkIdType steps = 0;
        while (true) {
            const vtkIdType next = firstUnvisited(current);
            if (next < 0)
                break;
            visited[edgeIndex(current, next)] = 1;
            // The closing edge is marked as used, but the start is not added again: from here on
            // the list is closed by wrapping round. A chain that runs into a dead end is kept as
            // well and is treated the same way.
            if (next == start)
                break;
            loop.push_back(next);
            current = next;
            if (++steps > stepLimit)
                break;
        }
        if (loop.size() >= 3)
            loops.push_back(std::move(loop));
    }

    double bestPerimeter = -1.0;
    for (const std::vector<vtkIdType>& ids : loops) {
        std::vector<TrimlinePoint> points(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i)
            surface->GetPoint(ids[i], points[i].data());
        const double perimeter = trimlineClosedLength(points);
        // Starting from -1 lets even a loop of zero length be chosen. On a tie the earlier loop
        // stays, the one whose start has the smaller id.
        if (perimeter > bestPerimeter) {
            bestPerimeter = perimeter;
            best.ids = ids;
            best.points = std::move(points);
            best.perimeterMm = perimeter;
        }
    }
    best.loopCount = static_cast<std::int32_t>(loops.size());
    return best;
}

// Weighs each segment's midpoint by its length, so closely spaced points do not pull the centre
// towards them. For points at 0, 1 and 10 on a line, the segments 1, 9 and 10 long have midpoints
// 0.5, 5.5 and 5, which gives 100 / 20 = 5, where the plain mean would be 3.67.
TrimlinePoint loopCentroid(const std::vector<TrimlinePoint>& points)
{
    if (points.empty())
        return {0.0, 0.0, 0.0};
    if (points.size() == 1)
        return points.front();
    Vec3 weighted{0.0, 0.0, 0.0};
    double total = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec3& a = points[i];
        const Vec3& b = points[(i + 1) % points.size()];
        const double length = core::distance(a, b);
        weighted = weighted + (a + b) * (0.5 * length);
        total += length;
    }
    // All points coincide, so the first stands for the loop and the division by zero is avoided.
    if (total <= 1e-12)
        return points.front();
    return weighted * (1.0 / total);
}

// Builds one line cell per segment, in order, so a cell id is the index of the segment's first
// point; the queries and bendTheBand rely on that. With fewer than two points polyline stays null,
// which the queries check before they touch a locator. A radius that is not positive is stored as
// 0 and turns the exact search off.
SolidTrimlineField::SolidTrimlineField(const std::vector<TrimlinePoint>& loopPoints, double searchRadius)
    : searchRadiusMm(searchRadius > 0.0 ? searchRadius : 0.0)
{
    if (loopPoints.size() < 2)
        return;
    const auto count = static_cast<vtkIdType>(loopPoints.size());
    auto points = vtkSmartPointer<vtkPoints>::New();
    // vtkPoints holds floats by default, which would round the loop against the coordinates it was
    // given.
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(count);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    lines->AllocateExact(count, 2 * count);
    for (vtkIdType i = 0; i < count; ++i) {
        points->SetPoint(i, loopPoints[static_cast<std::size_t>(i)].data());
        const vtkIdType segment[2] = {i, (i + 1) % count};
        lines->InsertNextCell(2, segment);
    }
    polyline = vtkSmartPointer<vtkPolyData>::New();
    polyline->SetPoints(points);
    polyline->SetLines(lines);
    cellLocator = vtkSmartPointer<vtkCellLocator>::New();
    cellLocator->SetDataSet(polyline);
    cellLocator->SetNumberOfCellsPerBucket(4);
    cellLocator->BuildLocator();
    // The cell locator measures to the segments themselves but only within the radius; this one
    // serves distance() beyond it.
    pointLocator = vtkSmartPointer<vtkStaticPointLocator>::New();
    pointLocator->SetDataSet(polyline);
    pointLocator->BuildLocator();
}

// Returns -1 when no segment lies within the radius. The outputs are reset first, so every early
// return leaves segment -1 and t 0 in them.
double SolidTrimlineField::distanceWithinSearchRadius(const double p[3], vtkIdType* segmentId, double* t) const
{
    if (segmentId)
        *segmentId = -1;
    if (t)
        *t = 0.0;
    if (!polyline || polyline->GetNumberOfCells() == 0 || searchRadiusMm <= 0.0)
        return -1.0;
    double query[3] = {p[0], p[1], p[2]};
    double closest[3];
    vtkIdType cellId = -1;
    int subId = 0;
    double distance2 = 0.0;
    if (!cellLocator->FindClosestPointWithinRadius(query, searchRadiusMm, closest, cellId, subId, distance2) ||
        cellId < 0)
        return -1.0;
    if (segmentId)
        *segmentId = cellId;
    if (t) {
        // The position along the segment is worked out by projecting the closest point on it. For
        // a segment from (0,0,0) to (4,0,0) and a closest point (1,0,0), t is 4 / 16 = 0.25. A
        // segment of no length gives 0.
        const vtkIdType count = polyline->GetNumberOfPoints();
        Vec3 a;
        Vec3 b;
        polyline->GetPoint(cellId, a.data());
        polyline->GetPoint((cellId + 1) % count, b.data());
        const Vec3 ab = b - a;
        const double lengthSquared = core::dot(ab, ab);
        const Vec3 q{closest[0], closest[1], closest[2]};
        *t = lengthSquared < 1e-18 ? 0.0 : std::clamp(core::dot(q - a, ab) / lengthSquared, 0.0, 1.0);
    }
    return distance2 > 0.0 ? std::sqrt(distance2) : 0.0;
}

double SolidTrimlineField::distance(const double p[3], vtkIdType* segmentId, double* t) const
{
    if (segmentId)
        *segmentId = -1;
    if (t)
        *t = 0.0;
    if (!polyline || polyline->GetNumberOfCells() == 0)
        return kFlareNoDistance;
    const double exact = distanceWithinSearchRadius(p, segmentId, t);
    if (exact >= 0.0)
        return exact;
    // Beyond the radius the distance is to the nearest loop point, not the nearest segment, so it
    // can be too large, never too small. Four above the middle of a segment 6 long it gives 5, not
    // 4. The segment id stays -1, which shows that no segment was found.
    const vtkIdType nearest = pointLocator->FindClosestPoint(p);
    if (nearest < 0)
        return kFlareNoDistance;
    Vec3 q;
    polyline->GetPoint(nearest, q.data());
    return core::distance(q, {p[0], p[1], p[2]});
}

namespace {

// The surface's point normals, turned as a whole to face away from the inside of the dome:
// sign multiplies every normal, boxCentre is the bounding box's centre they were weighed
// against. normals is null when the filter gave none for every point.
struct OutwardNormals {
    vtkSmartPointer<vtkDataArray> normals;
    // Kept apart from the array, which stays as the filter made it; loopFrames multiplies it in.
    double sign = 1.0;
    // Also the origin of the replacement direction in loopFrames where a point has no usable
    // normal.
    Vec3 boxCentre{0.0, 0.0, 0.0};
};

OutwardNormals outwardPointNormals(vtkPolyData* surface)
{
    OutwardNormals out;
    const vtkIdType pointCount = surface->GetNumberOfPoints();
    auto normalsFilter = vtkSmartPointer<vtkPolyDataNormals>::New();
    normalsFilter->SetInputData(surface);
    normalsFilter->ComputePointNormalsOn();
    normalsFilter->ComputeCellNormalsOff();
    normalsFilter->SplittingOff();
    // The polygons are ordered to agree with each other, but the side they face is left open, so
    // that the one sign found below can settle it.
    normalsFilter->ConsistencyOn();
    normalsFilter->AutoOrientNormalsOff();
    normalsFilter->NonManifoldTraversalOn();
    normalsFilter->Update();
    vtkPolyData* withNormals = normalsFilter->GetOutput();
    vtkDataArray* normals = withNormals ? withNormals->GetPointData()->GetNormals() : nullptr;
    // The normals are looked up by the surface's own point ids, so an output with another number
    // of points is of no use. This is also why splitting is off.
    if (!withNormals || withNormals->GetNumberOfPoints() != pointCount || !normals) {
        return out;
    }
    // The smart pointer keeps the array alive after the filter is gone.
    out.normals = normals;

    double bounds[6];
    surface->GetBounds(bounds);
    out.boxCentre = {(bounds[0] + bounds[1]) / 2.0, (bounds[2] + bounds[3]) / 2.0, (bounds[4] + bounds[5]) / 2.0};
    double orientationSum = 0.0;
    for (vtkIdType i = 0; i < pointCount; ++i) {
        Vec3 p;
        Vec3 n;
        surface->GetPoint(i, p.data());
        normals->GetTuple(i, n.data());
        orientationSum += core::dot(p - out.boxCentre, n);
    }
    out.sign = orientationSum < 0.0 ? -1.0 : 1.0;
    return out;
}

// Each loop point's position in the loop, -1 for the other points.
std::vector<int> loopIndexOf(const TrimlineLoop& loop, vtkIdType pointCount)
{
    std::vector<int> loopIndex(static_cast<std::size_t>(pointCount), -1);
    // A point that the loop passes twice keeps its later position. The ids are used as indices
    // unchecked; applyTrimlineFlare tests them beforehand.
    for (std::size_t k = 0; k < loop.ids.size(); ++k)
        loopIndex[static_cast<std::size_t>(loop.ids[k])] = static_cast<int>(k);
    return loopIndex;
}

// For each loop point, the sum and count of the corners of its cells that lie off the rim:
// their mean says where the inside of the surface lies from the loop.
struct InnerNeighbours {
    std::vector<Vec3> sum;
    std::vector<int> count;
};

InnerNeighbours innerNeighboursOfLoop(vtkPolyData* surface, const std::vector<int>& loopIndex, std::size_t loopSize)
{
    std::vector<char> isRim(static_cast<std::size_t>(surface->GetNumberOfPoints()), 0);
    // The rim here means every boundary edge of the surface, not just the chosen loop, so corners
    // on other openings do not count as inside either.
    for (const TrimlineEdgeKey& edge : trimlineBoundaryEdges(surface)) {
        isRim[static_cast<std::size_t>(edge.first)] = 1;
        isRim[static_cast<std::size_t>(edge.second)] = 1;
    }
    InnerNeighbours inner;
    inner.sum.assign(loopSize, Vec3{0.0, 0.0, 0.0});
    inner.count.assign(loopSize, 0);
    auto cells = vtk::TakeSmartPointer(surface->GetPolys()->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCurrentCell(size, ids);
        if (size < 3)
            continue;
        for (vtkIdType a = 0; a < size; ++a) {
            const int k = loopIndex[static_cast<std::size_t>(ids[a])];
            if (k < 0)
                continue;
            for (vtkIdType b = 0; b < size; ++b) {
                // A corner shared by two cells of the same loop point is added once for each, and
                // counted twice as well, so the mean leans towards it. A cell with all its corners
                // on the rim adds nothing.
                if (b == a || ids[b] == ids[a] || isRim[static_cast<std::size_t>(ids[b])])
                    continue;
                Vec3 q;
                surface->GetPoint(ids[b], q.data());
                inner.sum[static_cast<std::size_t>(k)] = inner.sum[static_cast<std::size_t>(k)] + q;
                ++inner.count[static_cast<std::size_t>(k)];
            }
        }
    }
    return inner;
}

// The frame at each loop point (outward normal, tangent out across the rim), smoothed along
// the loop over half the band either side. False when a frame came out degenerate.
bool loopFrames(vtkPolyData* surface, const TrimlineLoop& loop, const OutwardNormals& outward,
                const InnerNeighbours& inner, double band, FlareFrames& frames)
{
    const std::size_t loopSize = loop.ids.size();
    frames.normal.resize(loopSize);
    frames.tangent.resize(loopSize);
    const TrimlinePoint centroid = loopCentroid(loop.points);
    for (std::size_t k = 0; k < loopSize; ++k) {
        Vec3 p;
        Vec3 n;
        surface->GetPoint(loop.ids[k], p.data());
        outward.normals->GetTuple(loop.ids[k], n.data());
        Vec3 normal = flareNormalisedOrZero(n * outward.sign);
        // The length is 1 or 0 here. A missing normal is replaced by the direction away from the
        // box centre, and by the z axis if the point lies at that centre.
        if (core::length(normal) < 0.5) {
            const Vec3 away = p - outward.boxCentre;
            normal = core::length(away) < 1e-12 ? Vec3{0.0, 0.0, 1.0} : core::normalized(away);
        }
        // Loop points without an inner corner take the loop's centroid as the inside, so a
        // direction out across the rim can still be formed.
        const Vec3 inside =
            inner.count[k] > 0 ? inner.sum[k] * (1.0 / inner.count[k]) : Vec3{centroid[0], centroid[1], centroid[2]};
        frames.normal[k] = normal;
        // From the inside towards the rim, flattened into the plane across the normal. If nothing
        // is left, the tangent is zero for now.
        frames.tangent[k] = flareNormalisedOrZero(flareAcross(p - inside, normal));
    }
    smoothFlareFrames(frames, loop.points, 0.5 * band);
    // Checked only after smoothing, because a zero tangent adds nothing to the sums and can be
    // filled in by its neighbours. One that is still zero, or not finite, rejects the whole loop.
    for (std::size_t k = 0; k < loopSize; ++k) {
        if (core::length(frames.tangent[k]) < 0.5 || !flareFinite(frames.tangent[k]) ||
            !flareFinite(frames.normal[k])) {
            return false;
        }
    }
    return true;
}

// Moves every point of result.mesh within the band of the loop along the profile, in the
// frame interpolated along its nearest segment, and records how many moved and how far the
// loop's own points went on average.
void bendTheBand(const FlareFrames& frames, const FlareProfile& profile, const SolidTrimlineField& field,
                 const std::vector<int>& loopIndex, double band, FlareResult& result)
{
    const std::size_t loopSize = frames.normal.size();
    // A point outside the loop's bounding box grown by the band is farther than the band from
    // every segment: it is skipped without asking the locator.
    double reach[6];
    // The field keeps its own copy of the loop, so moving mesh points changes neither these bounds
    // nor the distances, and the order in which points are handled does not matter.
    field.polyline->GetBounds(reach);
    for (int axis = 0; axis < 3; ++axis) {
        reach[2 * axis] -= band;
        reach[2 * axis + 1] += band;
    }
    vtkPoints* points = result.mesh->GetPoints();
    const vtkIdType pointCount = points->GetNumberOfPoints();
    double rimOffsetSum = 0.0;
    int rimMoved = 0;
    for (vtkIdType i = 0; i < pointCount; ++i) {
        Vec3 p;
        points->GetPoint(i, p.data());
        if (p[0] < reach[0] || p[0] > reach[1] || p[1] < reach[2] || p[1] > reach[3] || p[2] < reach[4] ||
            p[2] > reach[5])
            continue;
        vtkIdType segment = -1;
        double t = 0.0;
        // Beyond the exact search radius (band + 1) nothing moves, so the nearest-point
        // fallback of distance() is not needed here.
        const double d = field.distanceWithinSearchRadius(p.data(), &segment, &t);
        // At d = band the displacement would be zero anyway, so leaving out these points makes no
        // step in the surface.
        if (d < 0.0 || d >= band || segment < 0 || segment >= static_cast<vtkIdType>(loopSize))
            continue;
        const auto k = static_cast<std::size_t>(segment);
        const std::size_t j = (k + 1) % loopSize;
        // The two frames at the segment's ends are mixed by t, so the direction does not jump
        // where one segment meets the next. If a mix cancels out, the frame at the segment's start
        // is used.
        const Vec3 normalMix = (1.0 - t) * frames.normal[k] + t * frames.normal[j];
        const double normalLength = core::length(normalMix);
        const Vec3 normal = normalLength < 1e-12 ? frames.normal[k] : normalMix * (1.0 / normalLength);
        const Vec3 tangentMix = flareAcross((1.0 - t) * frames.tangent[k] + t * frames.tangent[j], normal);
        const double tangentLength = core::length(tangentMix);
        const Vec3 tangent = tangentLength < 1e-12 ? frames.tangent[k] : tangentMix * (1.0 / tangentLength);

        // Arc length counted from the band's inner edge, as in the profile: the rim, at d = 0,
        // gets the whole band. With a 10 mm band, a point 4 mm from the loop has s = 6 and reads
        // the table at 600.
        const double s = std::clamp(band - d, 0.0, band);
        const double x = s / kFlareProfileStepMm;
        const std::size_t i0 = std::min(static_cast<std::size_t>(std::floor(x)), profile.steps);
        const double f = x - static_cast<double>(i0);
        // On the rim i0 can already be the last entry; the cap keeps i1 inside the table.
        const std::size_t i1 = std::min(i0 + 1, profile.steps);
        const double u = (1.0 - f) * profile.u[i0] + f * profile.u[i1];
        const double v = (1.0 - f) * profile.v[i0] + f * profile.v[i1];
        // u is zero or negative, so the point is drawn back from the rim's outward direction while
        // v lifts it along the normal. This keeps the strip's length instead of stretching it.
        const Vec3 displacement = tangent * u + normal * v;
        if (!flareFinite(displacement))
            continue;
        points->SetPoint(i, (p + displacement).data());
        ++result.movedPointCount;
        if (loopIndex[static_cast<std::size_t>(i)] >= 0) {
            // Only points of the chosen loop enter the mean; the other moved points are just
            // counted.
            rimOffsetSum += core::length(displacement);
            ++rimMoved;
        }
    }
    // SetPoint does not update the modification time, so without this call VTK could go on using
    // bounds cached before the move.
    points->Modified();
    result.flareRimOffsetMm = rimMoved > 0 ? rimOffsetSum / rimMoved : 0.0;
}

} // namespace

// Works on a deep copy and leaves the surface unchanged. Once the input has passed the first
// check, result.mesh is set on every return: on a later error it holds the unbent copy, so callers
// must look at error and ok and not just at the mesh.
FlareResult applyTrimlineFlare(vtkPolyData* surface, const TrimlineLoop& loop, const FlareParams& params)
{
    FlareResult result;
    if (!surface || surface->GetNumberOfPoints() == 0) {
        result.error = "Flare: boş giriş";
        return result;
    }
    result.mesh = vtkSmartPointer<vtkPolyData>::New();
    result.mesh->DeepCopy(surface);
    const double bend = std::max(params.bendMm, 0.0);
    // Negative sizes count as zero. A bend of 4 and a length of 6 make a band of 10 mm: the lean
    // builds up over the inner 4 and stays constant over the outer 6.
    const double band = bend + std::max(params.lengthMm, 0.0);
    result.flareBandMm = band;

    if (loop.ids.size() < 3) {
        result.error = "Flare: trimline döngüsü yok";
        return result;
    }
    // With no angle or no band there is nothing to bend; the plain copy is returned and error is
    // not set.
    if (params.angleDeg <= 0.0 || band <= 1e-9)
        return result;
    const vtkIdType pointCount = surface->GetNumberOfPoints();
    // The ids index the normals and the per-point tables below without further checks, so one from
    // another mesh has to be caught here.
    for (vtkIdType id : loop.ids) {
        if (id < 0 || id >= pointCount) {
            result.error = "Flare: trimline id'leri mesh ile uyumsuz";
            return result;
        }
    }

    const OutwardNormals outward = outwardPointNormals(surface);
    if (!outward.normals) {
        result.error = "Flare: normal hesaplanamadı";
        return result;
    }
    const std::vector<int> loopIndex = loopIndexOf(loop, pointCount);
    const InnerNeighbours inner = innerNeighboursOfLoop(surface, loopIndex, loop.ids.size());
    FlareFrames frames;
    if (!loopFrames(surface, loop, outward, inner, band, frames)) {
        result.error = "Flare: trimline çerçevesi dejenere";
        return result;
    }

    const FlareProfile profile = flareProfile(params.angleDeg * kFlarePi / 180.0, bend, band);
    // The radius exceeds the band, so each point inside the band gets an exact distance and a
    // segment.
    const SolidTrimlineField field(loop.points, band + 1.0);
    if (!field.polyline || field.polyline->GetNumberOfCells() == 0) {
        result.error = "Flare: mesafe alanı kurulamadı";
        return result;
    }
    bendTheBand(frames, profile, field, loopIndex, band, result);
    result.mesh->Modified();
    // Decided by whether any point was moved, so a loop with no mesh point within the band does
    // not count as success.
    result.ok = result.movedPointCount > 0;
    return result;
}

} // namespace fendral::tools::helmet::shell
