/*
 * Cuts a triangle mesh with a plane, chains the pieces into polylines and measures such contours.
 * A triangle gives at most one segment, whose ends carry keys naming the mesh vertex or edge they
 * lie on; chaining joins ends by equal keys, not by comparing coordinates. A horizontal cut can go
 * through an index of triangles sorted into height bands, used only while the mesh's modification
 * times still match, and otherwise falls back to the full scan. The contour measurements at the
 * end work in x and y alone.
 */
#include "geometry/helmet/PlaneSlicing.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

namespace fendral::geometry::helmet {

namespace {

using Point3 = std::array<double, 3>;

double squaredDistance(const Point3& a, const Point3& b)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Appends at most one segment: the part of the triangle on the plane.
void cutTriangleWithPlane(const Point3 corners[3], const vtkIdType ids[3], const Point3& origin, const Point3& normal,
                          std::vector<CutSegment>& segments)
{
    double distance[3];
    for (int k = 0; k < 3; ++k) {
        distance[k] = (corners[k][0] - origin[0]) * normal[0] + (corners[k][1] - origin[1]) * normal[1] +
                      (corners[k][2] - origin[2]) * normal[2];
        // Snapped to exactly 0 so that the comparisons with 0.0 below can sort the corners into
        // on, above and below the plane. Triangles sharing a corner compute its distance from the
        // same coordinates, so they snap it alike and agree on its key.
        if (std::abs(distance[k]) < 1e-9)
            distance[k] = 0.0;
    }
    // A triangle lying wholly in the plane gives nothing; the outline of a flat region can only
    // come from neighbours that rise above it.
    if (distance[0] == 0.0 && distance[1] == 0.0 && distance[2] == 0.0)
        return;
    // An edge lying in the plane is shared by two triangles: only the one above the plane gives
    // it, so that a plane through a ring of vertices does not go round the section twice.
    for (int k = 0; k < 3; ++k) {
        // Distances (0, 0, -2) drop the triangle, while its neighbour with (0, 0, 3) gives the
        // shared edge. Above is judged along the normal, so reversing the normal changes which of
        // the two gives it.
        if (distance[k] != 0.0 && distance[(k + 1) % 3] == 0.0 && distance[(k + 2) % 3] == 0.0 && distance[k] < 0.0)
            return;
    }

    CutSegment segment;
    int count = 0;
    const auto collect = [&](const Point3& point, std::uint64_t on) {
        segment.point[std::size_t(count)] = point;
        segment.on[std::size_t(count)] = on;
        ++count;
    };
    for (int j = 0; j < 3 && count < 2; ++j) {
        const int next = (j + 1) % 3;
        const double dj = distance[j];
        const double dn = distance[next];
        if (dj == 0.0 && dn == 0.0) {
            // The whole edge replaces a corner that an earlier side may have collected: with
            // distances (2, 0, 0), side 0 has already stored corner 1, which side 1 now stores
            // again as the start of the edge.
            count = 0;
            collect(corners[j], cutVertexKey(ids[j]));
            collect(corners[next], cutVertexKey(ids[next]));
            break;
        }
        if ((dj < 0.0 && dn > 0.0) || (dj > 0.0 && dn < 0.0)) {
            const double denominator = dj - dn;
            if (std::abs(denominator) < 1e-18) {
                collect(corners[j], cutVertexKey(ids[j]));
            } else {
                // The fraction of the way from corner j to the next: distances 1 and -3 give 1 / 4
                // = 0.25. The neighbour may run along this edge the other way and round the point
                // differently, which is why the edge key and not the position joins the two
                // segments.
                const double t = dj / denominator;
                collect({corners[j][0] + t * (corners[next][0] - corners[j][0]),
                         corners[j][1] + t * (corners[next][1] - corners[j][1]),
                         corners[j][2] + t * (corners[next][2] - corners[j][2])},
                        cutEdgeKey(ids[j], ids[next]));
            }
        } else if (dj == 0.0) {
            collect(corners[j], cutVertexKey(ids[j]));
        } else if (dn == 0.0) {
            collect(corners[next], cutVertexKey(ids[next]));
        }
    }
    if (count == 2 && squaredDistance(segment.point[0], segment.point[1]) >= 1e-12)
        segments.push_back(segment);
}

// A corner of the mesh; an id outside the point list reads as the origin.
Point3 cornerOf(vtkPoints* points, vtkIdType pointCount, vtkIdType id)
{
    Point3 p{0.0, 0.0, 0.0};
    if (id >= 0 && id < pointCount)
        points->GetPoint(id, p.data());
    return p;
}

// Calls visit(a, b, c) with the corner ids of every triangle of the cells: polygons fanned
// from their first corner, strips in their running order; cells of fewer than 3 ids skipped.
template <typename Visit> void forEachTriangle(vtkCellArray* cells, bool strips, Visit visit)
{
    if (!cells)
        return;
    // NewIterator hands over a reference that the caller owns; TakeSmartPointer adopts it without
    // adding another, so the iterator is released at the end. A separate iterator also leaves the
    // array's own traversal position alone.
    vtkSmartPointer<vtkCellArrayIterator> cell = vtk::TakeSmartPointer(cells->NewIterator());
    for (cell->GoToFirstCell(); !cell->IsDoneWithTraversal(); cell->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cell->GetCurrentCell(size, ids);
        if (size < 3)
            continue;
        if (strips) {
            // Five ids give (0, 1, 2), (1, 2, 3) and (2, 3, 4). Alternate triangles are not turned
            // back, so a visitor must not rely on their winding.
            for (vtkIdType i = 0; i + 2 < size; ++i)
                visit(ids[i], ids[i + 1], ids[i + 2]);
        } else {
            for (vtkIdType i = 2; i < size; ++i)
                visit(ids[0], ids[i - 1], ids[i]);
        }
    }
}

// The heights of the mesh's points, read straight from double or float storage.
class PointHeights {
public:
    // For storage other than double or float both pointers stay null and reads go through
    // GetPoint. The pointers go stale when the point array is reallocated, so an object should
    // last no longer than one pass over an unchanging mesh.
    explicit PointHeights(vtkPoints* points)
        : points_(points)
        , count_(points->GetNumberOfPoints())
    {
        if (auto* doubles = vtkDoubleArray::FastDownCast(points->GetData()))
            doubles_ = doubles->GetPointer(0);
        else if (auto* floats = vtkFloatArray::FastDownCast(points->GetData()))
            floats_ = floats->GetPointer(0);
    }

    // An id outside the point list reads as height 0, as cornerOf reads it.
    double operator()(vtkIdType id) const
    {
        if (id < 0 || id >= count_)
            return 0.0;
        if (doubles_)
            return doubles_[3 * id + 2];
        if (floats_)
            return double(floats_[3 * id + 2]);
        return points_->GetPoint(id)[2];
    }

private:
    vtkPoints* points_;
    vtkIdType count_;
    const double* doubles_ = nullptr;
    const float* floats_ = nullptr;
};

void cutCellsOfArray(vtkPolyData* mesh, vtkCellArray* cells, bool strips, const Point3& origin, const Point3& normal,
                     std::vector<CutSegment>& segments)
{
    vtkPoints* points = mesh->GetPoints();
    const vtkIdType pointCount = points->GetNumberOfPoints();
    forEachTriangle(cells, strips, [&](vtkIdType a, vtkIdType b, vtkIdType c) {
        const Point3 corners[3] = {cornerOf(points, pointCount, a), cornerOf(points, pointCount, b),
                                   cornerOf(points, pointCount, c)};
        const vtkIdType ids[3] = {a, b, c};
        cutTriangleWithPlane(corners, ids, origin, normal, segments);
    });
}

// The triangles of a mesh (polygons fanned, then strips, in the cut's order) sorted into bands
// of height, so that a horizontal cut visits only the triangles of its band. Built for one
// state of the mesh: its key holds the modification times it was built at.
struct HeightIndex {
    // The address alone is not enough, since a new mesh can be allocated where an old one was; the
    // times tell them apart, and also tell apart two states of one mesh. Coordinates written
    // through a raw pointer change none of these times until Modified() is called.
    struct Key {
        const vtkPolyData* mesh = nullptr;
        vtkMTimeType meshTime = 0;
        vtkMTimeType pointsTime = 0;
        vtkMTimeType pointDataTime = 0;
        bool operator==(const Key& other) const
        {
            return mesh == other.mesh && meshTime == other.meshTime && pointsTime == other.pointsTime &&
                   pointDataTime == other.pointDataTime;
        }
    };

    Key key;
    std::vector<vtkIdType> corners; // three per triangle
    std::vector<double> lowest; // per triangle
    std::vector<double> highest;
    double bottom = 0.0;
    double bandHeight = 1.0;
    std::vector<std::uint32_t> bandStart; // bands + 1 offsets into bandTriangles
    std::vector<std::uint32_t> bandTriangles; // ascending within each band
};

// Far below the 1e-9 the cut treats as on the plane, far above the rounding of a difference.
constexpr double kBandMargin = 1e-6;

HeightIndex::Key heightIndexKey(vtkPolyData* mesh)
{
    vtkPoints* points = mesh->GetPoints();
    // The point list is read unchecked, so the slicer's constructor and builtFor both test the
    // mesh and its points before asking for a key. A missing data array counts as time 0.
    return {mesh, mesh->GetMTime(), points->GetMTime(), points->GetData() ? points->GetData()->GetMTime() : 0};
}

// Fills an empty index; false when the mesh has a corner that is not finite (its cut follows
// no height) or more triangles than the band lists count.
bool buildHeightIndex(vtkPolyData* mesh, HeightIndex& index)
{
    index.key = heightIndexKey(mesh);
    const PointHeights heightOf(mesh->GetPoints());
    bool finite = true;
    const auto add = [&](vtkIdType a, vtkIdType b, vtkIdType c) {
        const double za = heightOf(a);
        const double zb = heightOf(b);
        const double zc = heightOf(c);
        finite = finite && std::isfinite(za) && std::isfinite(zb) && std::isfinite(zc);
        index.corners.insert(index.corners.end(), {a, b, c});
        // The cut treats a corner within 1e-9 of the plane as lying on it, so a triangle can give
        // a segment at a height just outside its exact range. Widening the range by 1e-6 at both
        // ends keeps the index from skipping such a triangle.
        index.lowest.push_back(std::min({za, zb, zc}) - kBandMargin);
        index.highest.push_back(std::max({za, zb, zc}) + kBandMargin);
    };
    // Reserves for one triangle per cell, which is exact for a pure triangle mesh; larger polygons
    // and longer strips make the vectors grow.
    const vtkIdType cellCount = mesh->GetNumberOfPolys() + mesh->GetNumberOfStrips();
    index.corners.reserve(std::size_t(cellCount) * 3);
    index.lowest.reserve(std::size_t(cellCount));
    index.highest.reserve(std::size_t(cellCount));
    forEachTriangle(mesh->GetPolys(), false, add);
    forEachTriangle(mesh->GetStrips(), true, add);
    const std::size_t triangles = index.lowest.size();
    // Triangle numbers are stored in 32 bits, hence the upper limit. A mesh without triangles is
    // refused too, because min_element below would return the end of an empty range. A refused
    // index is left half filled and must be thrown away, as the slicer's constructor does.
    if (!finite || triangles >= std::size_t(UINT32_MAX) || triangles == 0)
        return false;

    index.bottom = *std::min_element(index.lowest.begin(), index.lowest.end());
    const double top = *std::max_element(index.highest.begin(), index.highest.end());
    // Bands about as high as a triangle on average: each triangle lands in a band or two, and
    // a cut reads a thin ring of the surface.
    double meanSpan = 0.0;
    for (std::size_t t = 0; t < triangles; ++t)
        meanSpan += index.highest[t] - index.lowest[t];
    meanSpan /= double(triangles);
    const double range = top - index.bottom;
    // A range of 200 with a mean span of 4 gives 50 bands of height 4. The lower limit keeps one
    // band when the quotient of a flat mesh rounds below 1, the upper one bounds memory for tiny
    // triangles, and clamping before the conversion keeps the value within what the integer can
    // hold.
    const std::size_t bands = std::size_t(std::clamp(range / std::max(meanSpan, 1e-9), 1.0, 65536.0));
    index.bandHeight = std::max(range / double(bands), 1e-9);
    const auto bandOf = [&](double z) {
        // The very top of the mesh divides out to the number of bands itself, one past the last;
        // with 50 bands, 50 is folded back to 49.
        return std::min<std::size_t>(bands - 1, std::size_t(std::max(0.0, (z - index.bottom) / index.bandHeight)));
    };
    // Counts are stored one place to the right so that the running sum turns them into start
    // offsets: bands holding 2, 0 and 3 triangles give {0, 2, 0, 3} and then {0, 2, 2, 5}. A
    // triangle spanning several bands is counted in each of them.
    index.bandStart.assign(bands + 1, 0);
    for (std::size_t t = 0; t < triangles; ++t) {
        for (std::size_t band = bandOf(index.lowest[t]); band <= bandOf(index.highest[t]); ++band)
            ++index.bandStart[band + 1];
    }
    for (std::size_t band = 0; band < bands; ++band)
        index.bandStart[band + 1] += index.bandStart[band];
    index.bandTriangles.resize(index.bandStart[bands]);
    // One write position per band, copied so that the offsets themselves stay intact. Filling in
    // rising triangle number keeps the mesh's order within a band, and with it the segment order
    // of a full scan.
    std::vector<std::uint32_t> fill(index.bandStart.begin(), index.bandStart.end() - 1);
    for (std::size_t t = 0; t < triangles; ++t) {
        for (std::size_t band = bandOf(index.lowest[t]); band <= bandOf(index.highest[t]); ++band)
            index.bandTriangles[fill[band]++] = std::uint32_t(t);
    }
    return true;
}

// The same segments in the same order as cutting every triangle: only the triangles of the
// band whose heights reach the plane can give one.
void cutThroughHeightIndex(vtkPolyData* mesh, const HeightIndex& index, const Point3& origin, const Point3& normal,
                           std::vector<CutSegment>& segments)
{
    // Only the height of the origin picks the band, so this holds for a normal along z and no
    // other. Corner coordinates are read from the mesh again, so the mesh must still be in the
    // state the index was built for; the slicer checks that before calling.
    const double z = origin[2];
    const std::size_t bands = index.bandStart.size() - 1;
    const double offset = (z - index.bottom) / index.bandHeight;
    // Written as a negation so that a NaN height returns as well. The extra band at the top leaves
    // room for rounding: with 50 bands, an offset of 50.4 is looked up in band 49, where the range
    // test of each triangle decides.
    if (!(offset >= 0.0) || offset >= double(bands) + 1.0)
        return;
    const std::size_t band = std::min<std::size_t>(bands - 1, std::size_t(offset));
    vtkPoints* points = mesh->GetPoints();
    const vtkIdType pointCount = points->GetNumberOfPoints();
    for (std::uint32_t k = index.bandStart[band]; k < index.bandStart[band + 1]; ++k) {
        const std::uint32_t t = index.bandTriangles[k];
        // A band also lists triangles that reach into it without reaching this height.
        if (z < index.lowest[t] || z > index.highest[t])
            continue;
        const vtkIdType* ids = &index.corners[3 * std::size_t(t)];
        const Point3 corners[3] = {cornerOf(points, pointCount, ids[0]), cornerOf(points, pointCount, ids[1]),
                                   cornerOf(points, pointCount, ids[2])};
        cutTriangleWithPlane(corners, ids, origin, normal, segments);
    }
}

// Chains the segments into the result's polylines (see sliceMeshToPolylines).
void chainSegments(const std::vector<CutSegment>& segments, vtkPolyData* result);

} // namespace

// Sorting the ids makes both triangles at an edge agree on its key: (7, 3) and (3, 7) each give 3
// in the upper half and 7 in the lower. Ids have to lie between 0 and 2^32 - 1 for different edges
// to get different keys.
std::uint64_t cutEdgeKey(std::int64_t a, std::int64_t b)
{
    if (a > b)
        std::swap(a, b);
    return (static_cast<std::uint64_t>(a) << 32) | static_cast<std::uint64_t>(std::uint32_t(b));
}

// No crossed edge runs from a vertex to itself, so this key cannot be mistaken for that of an edge
// crossing.
std::uint64_t cutVertexKey(std::int64_t v)
{
    return cutEdgeKey(v, v);
}

// Links segment ends that share a key, then follows the links so that every segment lands in
// exactly one chain. Parts of the section that touch in space but share no mesh vertex or edge
// stay separate. Segments need no common direction, since a walk may enter one at either end.
std::vector<CutChain> chainCutSegments(const std::vector<CutSegment>& segments)
{
    std::vector<CutChain> chains;
    const std::size_t count = segments.size();
    if (count == 0)
        return chains;
    // End e is end (e & 1) of segment e >> 1.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> ends;
    ends.reserve(2 * count);
    for (std::size_t s = 0; s < count; ++s) {
        ends.emplace_back(segments[s].on[0], static_cast<std::uint32_t>(2 * s));
        ends.emplace_back(segments[s].on[1], static_cast<std::uint32_t>(2 * s + 1));
    }
    // Ordering by key and then by end number brings matching ends together and makes the pairing
    // repeatable for the same input.
    std::sort(ends.begin(), ends.end());
    // link[end] = the end of another segment at the same key, or -1.
    std::vector<std::int64_t> link(2 * count, -1);
    for (std::size_t i = 0; i < ends.size();) {
        std::size_t j = i;
        while (j < ends.size() && ends[j].first == ends[i].first)
            ++j;
        // Ends are linked two by two within a run of equal keys. Three ends at one key link the
        // first two and leave the third free, where an open chain ends; four ends, as where two
        // sections cross, make two separate links.
        for (std::size_t k = i; k + 1 < j; k += 2) {
            link[ends[k].second] = ends[k + 1].second;
            link[ends[k + 1].second] = ends[k].second;
        }
        i = j;
    }
    const auto endPoint = [&](std::int64_t end) {
        return segments[static_cast<std::size_t>(end >> 1)].point[static_cast<std::size_t>(end & 1)];
    };
    std::vector<char> used(count, 0);
    for (std::size_t s = 0; s < count; ++s) {
        if (used[s])
            continue;
        // Walk backwards to the free end of an open chain, or around a closed one.
        std::int64_t entry = static_cast<std::int64_t>(2 * s);
        bool closed = false;
        // entry is the end by which the chain comes into its segment. If it is end 0 and that
        // links to end 5, the walk crosses segment 2 and goes on from its other end, 4. Meeting
        // segment s again proves a loop, and the step limit bounds the walk.
        for (std::size_t steps = 0; steps <= count; ++steps) {
            const std::int64_t previous = link[static_cast<std::size_t>(entry)];
            if (previous < 0)
                break;
            if ((previous >> 1) == static_cast<std::int64_t>(s)) {
                closed = true;
                break;
            }
            if (used[static_cast<std::size_t>(previous >> 1)])
                break;
            entry = previous ^ 1;
        }
        // A loop has no natural beginning, so it starts at its lowest-numbered segment, which ties
        // the output to the input order.
        if (closed)
            entry = static_cast<std::int64_t>(2 * s);
        CutChain chain;
        chain.points.push_back(endPoint(entry));
        std::int64_t current = entry;
        bool reachedStart = false;
        while (true) {
            used[static_cast<std::size_t>(current >> 1)] = 1;
            const std::int64_t exit = current ^ 1;
            const std::int64_t next = link[static_cast<std::size_t>(exit)];
            // The walk ends at a free end or at a segment already taken. If that is the segment it
            // began with, the exit point repeats the first point and is left out; otherwise the
            // exit point is still owed to the chain.
            if (next < 0 || used[static_cast<std::size_t>(next >> 1)]) {
                reachedStart = next >= 0 && (next >> 1) == (entry >> 1);
                if (!reachedStart)
                    chain.points.push_back(endPoint(exit));
                break;
            }
            chain.points.push_back(endPoint(exit));
            current = next;
        }
        // returns says that the walk came back to its start, closed that it also has at least 3
        // points. Two segments joined at both ends return but keep only 2 points, and so do not
        // count as closed.
        chain.returns = reachedStart;
        chain.closed = reachedStart && chain.points.size() > 2;
        chains.push_back(std::move(chain));
    }
    return chains;
}

vtkSmartPointer<vtkPolyData> sliceMeshToPolylines(vtkPolyData* mesh, const std::array<double, 3>& planeOrigin,
                                                  const std::array<double, 3>& planeNormal)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    // An unusable mesh, like a normal shorter than 1e-12 below, gives an empty result and never a
    // null pointer.
    if (!mesh || !mesh->GetPoints() || mesh->GetNumberOfPoints() < 3)
        return result;
    const double normalLength =
        std::sqrt(planeNormal[0] * planeNormal[0] + planeNormal[1] * planeNormal[1] + planeNormal[2] * planeNormal[2]);
    if (normalLength < 1e-12)
        return result;
    // Unit length makes the signed distances true lengths, so the snapping tolerance means the
    // same whatever length of normal the caller passes.
    const Point3 normal{planeNormal[0] / normalLength, planeNormal[1] / normalLength, planeNormal[2] / normalLength};

    std::vector<CutSegment> segments;
    segments.reserve(4096);
    // Polygons before strips, as buildHeightIndex adds them. Segment order decides where chains
    // start, so changing the order in one place alone would make indexed and full cuts differ.
    cutCellsOfArray(mesh, mesh->GetPolys(), false, planeOrigin, normal, segments);
    cutCellsOfArray(mesh, mesh->GetStrips(), true, planeOrigin, normal, segments);
    chainSegments(segments, result);
    return result;
}

// Adds nothing of its own: it gives the class a nested name for HeightIndex, which is local to
// this file.
struct HorizontalSlicer::Index : HeightIndex { };

// Mesh and times are recorded even when no index can be built. Such a slicer still answers
// builtFor with true and cuts by the full scan, so the cache keeps it and does not repeat the
// failed build at every cut.
HorizontalSlicer::HorizontalSlicer(vtkPolyData* mesh)
{
    if (!mesh || !mesh->GetPoints() || mesh->GetNumberOfPoints() < 3)
        return;
    mesh_ = mesh;
    const HeightIndex::Key key = heightIndexKey(mesh);
    meshTime_ = key.meshTime;
    pointsTime_ = key.pointsTime;
    pointDataTime_ = key.pointDataTime;
    auto index = std::make_shared<Index>();
    if (buildHeightIndex(mesh, *index))
        index_ = std::move(index);
}

bool HorizontalSlicer::builtFor(vtkPolyData* mesh) const
{
    if (!mesh || mesh != mesh_ || !mesh->GetPoints())
        return false;
    const HeightIndex::Key key = heightIndexKey(mesh);
    return key.meshTime == meshTime_ && key.pointsTime == pointsTime_ && key.pointDataTime == pointDataTime_;
}

vtkSmartPointer<vtkPolyData> HorizontalSlicer::cut(vtkPolyData* mesh, double z, double up) const
{
    // A missing or outdated index costs speed only, since the full scan reads the mesh as it is
    // now.
    if (!index_ || !builtFor(mesh))
        return sliceMeshToPolylines(mesh, {0.0, 0.0, z}, {0.0, 0.0, up});
    auto result = vtkSmartPointer<vtkPolyData>::New();
    std::vector<CutSegment> segments;
    segments.reserve(4096);
    // The sign of up decides which side of the plane gives an edge lying in it, just as in the
    // full scan.
    cutThroughHeightIndex(mesh, *index_, {0.0, 0.0, z}, {0.0, 0.0, up < 0.0 ? -1.0 : 1.0}, segments);
    chainSegments(segments, result);
    return result;
}

// The kept slicer is tried first and is neither counted in the list's limit nor pushed out by it.
// A miss changes the list, so calls on one cache must not overlap.
vtkSmartPointer<vtkPolyData> HorizontalSlicerCache::cut(vtkPolyData* mesh, double z, double up)
{
    if (kept_.builtFor(mesh))
        return kept_.cut(mesh, z, up);
    auto found = std::find_if(slicers_.begin(), slicers_.end(),
                              [mesh](const HorizontalSlicer& slicer) { return slicer.builtFor(mesh); });
    if (found == slicers_.end()) {
        // Modification times only grow, so slicers of an earlier state of this mesh cannot match
        // again. Dropping them before the size test keeps them from costing another mesh its
        // place.
        slicers_.erase(std::remove_if(slicers_.begin(), slicers_.end(),
                                      [mesh](const HorizontalSlicer& slicer) { return slicer.mesh() == mesh; }),
                       slicers_.end());
        // The front is the slicer built longest ago, not the one unused longest, because a hit
        // does not reorder the list.
        if (slicers_.size() >= kKept)
            slicers_.erase(slicers_.begin());
        slicers_.emplace_back(mesh);
        // Taken after the insertion, which can move the elements and invalidate older iterators.
        found = slicers_.end() - 1;
    }
    return found->cut(mesh, z, up);
}

void HorizontalSlicerCache::keep(HorizontalSlicer slicer)
{
    kept_ = std::move(slicer);
}

// Looks for a slicer matching the mesh's present state; one whose index could not be built counts
// as well.
bool HorizontalSlicerCache::hasIndexFor(vtkPolyData* mesh) const
{
    const auto builtForMesh = [mesh](const HorizontalSlicer& slicer) { return slicer.builtFor(mesh); };
    return builtForMesh(kept_) || std::any_of(slicers_.begin(), slicers_.end(), builtForMesh);
}

void HorizontalSlicerCache::clear()
{
    kept_ = HorizontalSlicer();
    slicers_.clear();
}

namespace {

void chainSegments(const std::vector<CutSegment>& segments, vtkPolyData* result)
{
    // An empty cut leaves the result without points, so readers have to test GetPoints first, as
    // intersectContourWithRay does.
    if (segments.empty())
        return;
    auto points = vtkSmartPointer<vtkPoints>::New();
    // vtkPoints stores floats unless told otherwise, which would round the computed crossings.
    points->SetDataTypeToDouble();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (const CutChain& chain : chainCutSegments(segments)) {
        lines->InsertNextCell(static_cast<vtkIdType>(chain.points.size() + (chain.returns ? 1 : 0)));
        for (const Point3& p : chain.points)
            lines->InsertCellPoint(points->InsertNextPoint(p.data()));
        // The first point is inserted again under a new id: a square becomes 5 points and a line
        // of 5 ids. Readers must therefore recognise a closed line by equal coordinates, not by
        // equal ids.
        if (chain.returns)
            lines->InsertCellPoint(points->InsertNextPoint(chain.points.front().data()));
    }
    result->SetPoints(points);
    result->SetLines(lines);
}

} // namespace

// Works on the full line through centre in both directions and keeps the farthest crossing on each
// side. A side without a crossing keeps centre itself, which reads as distance 0. Heights in the
// contour are ignored and the hits take that of centre, so the contour should be a horizontal
// section.
ContourRayHits intersectContourWithRay(vtkSmartPointer<vtkPolyData> contour, const std::array<double, 3>& centre,
                                       double angleRadians)
{
    ContourRayHits hits;
    hits.negativeHit = centre;
    hits.positiveHit = centre;
    if (!contour || !contour->GetPoints() || contour->GetNumberOfPoints() == 0)
        return hits;

    const double ux = std::cos(angleRadians);
    const double uy = std::sin(angleRadians);
    double farthestPositive = -1.0;
    double farthestNegative = -1.0;
    vtkPoints* points = contour->GetPoints();
    const vtkIdType pointCount = points->GetNumberOfPoints();
    vtkCellArray* lines = contour->GetLines();
    if (!lines)
        return hits;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (lines->InitTraversal(); lines->GetNextCell(ids);) {
        for (vtkIdType k = 0; k + 1 < ids->GetNumberOfIds(); ++k) {
            const vtkIdType a = ids->GetId(k);
            const vtkIdType b = ids->GetId(k + 1);
            if (a < 0 || b < 0 || a >= pointCount || b >= pointCount)
                continue;
            double p[3];
            double q[3];
            points->GetPoint(a, p);
            points->GetPoint(b, q);
            const double ex = q[0] - p[0];
            const double ey = q[1] - p[1];
            const double cross = ux * ey - uy * ex;
            // The value is the segment's length times the sine of its angle to the ray. Near 0 the
            // segment is almost parallel or almost a point, and the divisions below would be
            // meaningless.
            if (std::abs(cross) < 1e-10)
                continue;
            const double dx = p[0] - centre[0];
            const double dy = p[1] - centre[1];
            // Solves centre + reach * u = p + along * e. With centre (0, 0), u (1, 0), p (3, -1)
            // and e (0, 2), cross is 2, along 0.5 and reach 3, so the crossing is (3, 0).
            const double along = (dx * uy - dy * ux) / cross;
            if (along < 0.0 || along > 1.0)
                continue;
            const double reach = (dx * ey - dy * ex) / cross;
            const std::array<double, 3> crossing{centre[0] + reach * ux, centre[1] + reach * uy, centre[2]};
            const double distance = std::abs(reach);
            // The starting value of -1 lets the first crossing on a side win. A crossing exactly
            // at centre has reach 0 and belongs to neither side.
            if (reach > 0.0 && distance > farthestPositive) {
                farthestPositive = distance;
                hits.positiveHit = crossing;
            } else if (reach < 0.0 && distance > farthestNegative) {
                farthestNegative = distance;
                hits.negativeHit = crossing;
            }
        }
    }
    return hits;
}

namespace {

// Twice the signed area of the triangle, positive when b lies to the left of the line from o to a.
// Divided by the length from o to a, its magnitude is the distance of b from that line.
double crossOf(const ContourPoint2D& o, const ContourPoint2D& a, const ContourPoint2D& b)
{
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

double distance2D(const ContourPoint2D& a, const ContourPoint2D& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

// The diameter is the farthest pair of hull points. The width is the smallest, over the hull's
// edges, of the distance from the edge's line to the farthest point, because the narrowest strip
// around a convex polygon lies along one of its edges. A 4 by 3 rectangle gives 5 and 3.
void hullDiameterAndWidth(const std::vector<ContourPoint2D>& hull, double& maxDiameter, double& minWidth)
{
    maxDiameter = 0.0;
    for (std::size_t i = 0; i < hull.size(); ++i)
        for (std::size_t j = i + 1; j < hull.size(); ++j)
            maxDiameter = std::max(maxDiameter, distance2D(hull[i], hull[j]));

    bool anyEdge = false;
    double narrowest = 0.0;
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const ContourPoint2D& a = hull[i];
        const ContourPoint2D& b = hull[(i + 1) % hull.size()];
        const double edgeLength = distance2D(a, b);
        // Coinciding neighbours give an edge without a direction, and its length is a divisor
        // below.
        if (edgeLength < 1e-9)
            continue;
        double widest = 0.0;
        for (const ContourPoint2D& p : hull)
            widest = std::max(widest, std::abs(crossOf(a, b, p)) / edgeLength);
        // The first width is taken as it is, because min against the initial 0 would stay 0.
        narrowest = anyEdge ? std::min(narrowest, widest) : widest;
        anyEdge = true;
    }
    minWidth = anyEdge ? narrowest : 0.0;
}

} // namespace

// Filled in stages: fewer than 3 points leave the defaults, and a hull of fewer than 3 points, as
// from points on one line, returns the points and the hull without any sizes.
ContourHullMetrics measureContourHull(const std::vector<ContourPoint2D>& points)
{
    ContourHullMetrics metrics;
    if (points.size() < 3)
        return metrics;
    metrics.points = points;
    metrics.hull = convexHull2D(points);
    metrics.hullPointCount = static_cast<int>(metrics.hull.size());
    const std::vector<ContourPoint2D>& hull = metrics.hull;
    if (hull.size() < 3)
        return metrics;

    metrics.perimeter = mesh::geom::tapeCircumference(hull);

    double shoelace = 0.0;
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const ContourPoint2D& a = hull[i];
        const ContourPoint2D& b = hull[(i + 1) % hull.size()];
        // A 4 by 3 rectangle starting at the origin adds 0, 12, 12 and 0, and half of 24 is the
        // area 12. The modulo supplies the closing edge, and the absolute value below makes the
        // hull's direction irrelevant.
        shoelace += a[0] * b[1] - b[0] * a[1];
    }
    metrics.area = 0.5 * std::abs(shoelace);
    hullDiameterAndWidth(hull, metrics.maxDiameter, metrics.minWidth);
    // The diameter of a circle of the same area: 12 gives about 3.91.
    if (metrics.area > 0.0)
        metrics.equivalentDiameter = 2.0 * std::sqrt(metrics.area / 3.14159265358979323846);
    return metrics;
}

} // namespace fendral::geometry::helmet
