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
#include <unordered_map>
#include <utility>

namespace fendral::geometry::helmet {

namespace {

using Point3 = std::array<double, 3>;

struct CutSegment {
    Point3 start;
    Point3 end;
};

struct SliceEndKey {
    long x = 0;
    long y = 0;
    long z = 0;
    bool operator==(const SliceEndKey& other) const { return x == other.x && y == other.y && z == other.z; }
};

struct SliceEndKeyHash {
    std::size_t operator()(const SliceEndKey& key) const
    {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(key.x) * 73856093u) ^
                                        (static_cast<std::uint64_t>(key.y) * 19349663u) ^
                                        (static_cast<std::uint64_t>(key.z) * 83492791u));
    }
};

struct SegmentEnd {
    std::size_t segment = 0;
    int endFlag = 0; // 0: the segment's start, 1: its end
};

SliceEndKey sliceEndKey(const Point3& p)
{
    return {std::lround(p[0] * 100.0), std::lround(p[1] * 100.0), std::lround(p[2] * 100.0)};
}

double squaredDistance(const Point3& a, const Point3& b)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Appends at most one segment: the part of the triangle on the plane.
void cutTriangleWithPlane(const Point3 corners[3], const Point3& origin, const Point3& normal,
                          std::vector<CutSegment>& segments)
{
    double distance[3];
    for (int k = 0; k < 3; ++k) {
        distance[k] = (corners[k][0] - origin[0]) * normal[0] + (corners[k][1] - origin[1]) * normal[1] +
                      (corners[k][2] - origin[2]) * normal[2];
        if (std::abs(distance[k]) < 1e-9)
            distance[k] = 0.0;
    }
    if (distance[0] == 0.0 && distance[1] == 0.0 && distance[2] == 0.0)
        return;
    // An edge lying in the plane is shared by two triangles: only the one above the plane gives
    // it, so that a plane through a ring of vertices does not go round the section twice.
    for (int k = 0; k < 3; ++k) {
        if (distance[k] != 0.0 && distance[(k + 1) % 3] == 0.0 && distance[(k + 2) % 3] == 0.0 && distance[k] < 0.0)
            return;
    }

    Point3 collected[2];
    int count = 0;
    for (int j = 0; j < 3 && count < 2; ++j) {
        const int next = (j + 1) % 3;
        const double dj = distance[j];
        const double dn = distance[next];
        if (dj == 0.0 && dn == 0.0) {
            collected[0] = corners[j];
            collected[1] = corners[next];
            count = 2;
            break;
        }
        if ((dj < 0.0 && dn > 0.0) || (dj > 0.0 && dn < 0.0)) {
            const double denominator = dj - dn;
            if (std::abs(denominator) < 1e-18) {
                collected[count++] = corners[j];
            } else {
                const double t = dj / denominator;
                collected[count++] = {corners[j][0] + t * (corners[next][0] - corners[j][0]),
                                      corners[j][1] + t * (corners[next][1] - corners[j][1]),
                                      corners[j][2] + t * (corners[next][2] - corners[j][2])};
            }
        } else if (dj == 0.0) {
            collected[count++] = corners[j];
        } else if (dn == 0.0) {
            collected[count++] = corners[next];
        }
    }
    if (count == 2 && squaredDistance(collected[0], collected[1]) >= 1e-12)
        segments.push_back({collected[0], collected[1]});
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
    vtkSmartPointer<vtkCellArrayIterator> cell = vtk::TakeSmartPointer(cells->NewIterator());
    for (cell->GoToFirstCell(); !cell->IsDoneWithTraversal(); cell->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cell->GetCurrentCell(size, ids);
        if (size < 3)
            continue;
        if (strips) {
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
        cutTriangleWithPlane(corners, origin, normal, segments);
    });
}

// The triangles of a mesh (polygons fanned, then strips, in the cut's order) sorted into bands
// of height, so that a horizontal cut visits only the triangles of its band. Built for one
// state of the mesh: its key holds the modification times it was built at.
struct HeightIndex {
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
        index.lowest.push_back(std::min({za, zb, zc}) - kBandMargin);
        index.highest.push_back(std::max({za, zb, zc}) + kBandMargin);
    };
    const vtkIdType cellCount = mesh->GetNumberOfPolys() + mesh->GetNumberOfStrips();
    index.corners.reserve(std::size_t(cellCount) * 3);
    index.lowest.reserve(std::size_t(cellCount));
    index.highest.reserve(std::size_t(cellCount));
    forEachTriangle(mesh->GetPolys(), false, add);
    forEachTriangle(mesh->GetStrips(), true, add);
    const std::size_t triangles = index.lowest.size();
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
    const std::size_t bands = std::size_t(std::clamp(range / std::max(meanSpan, 1e-9), 1.0, 65536.0));
    index.bandHeight = std::max(range / double(bands), 1e-9);
    const auto bandOf = [&](double z) {
        return std::min<std::size_t>(bands - 1, std::size_t(std::max(0.0, (z - index.bottom) / index.bandHeight)));
    };
    index.bandStart.assign(bands + 1, 0);
    for (std::size_t t = 0; t < triangles; ++t) {
        for (std::size_t band = bandOf(index.lowest[t]); band <= bandOf(index.highest[t]); ++band)
            ++index.bandStart[band + 1];
    }
    for (std::size_t band = 0; band < bands; ++band)
        index.bandStart[band + 1] += index.bandStart[band];
    index.bandTriangles.resize(index.bandStart[bands]);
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
    const double z = origin[2];
    const std::size_t bands = index.bandStart.size() - 1;
    const double offset = (z - index.bottom) / index.bandHeight;
    if (!(offset >= 0.0) || offset >= double(bands) + 1.0)
        return;
    const std::size_t band = std::min<std::size_t>(bands - 1, std::size_t(offset));
    vtkPoints* points = mesh->GetPoints();
    const vtkIdType pointCount = points->GetNumberOfPoints();
    for (std::uint32_t k = index.bandStart[band]; k < index.bandStart[band + 1]; ++k) {
        const std::uint32_t t = index.bandTriangles[k];
        if (z < index.lowest[t] || z > index.highest[t])
            continue;
        const vtkIdType* ids = &index.corners[3 * std::size_t(t)];
        const Point3 corners[3] = {cornerOf(points, pointCount, ids[0]), cornerOf(points, pointCount, ids[1]),
                                   cornerOf(points, pointCount, ids[2])};
        cutTriangleWithPlane(corners, origin, normal, segments);
    }
}

// Walks from one end of segment `first` over the unused segments meeting there, appending the
// far end of each.
void walkChain(std::size_t first, const Point3& from, const std::vector<CutSegment>& segments,
               const std::unordered_map<SliceEndKey, std::vector<SegmentEnd>, SliceEndKeyHash>& ends,
               std::vector<char>& used, std::vector<Point3>& chain)
{
    std::size_t current = first;
    Point3 point = from;
    for (;;) {
        const auto found = ends.find(sliceEndKey(point));
        if (found == ends.end())
            return;
        const SegmentEnd* next = nullptr;
        for (const SegmentEnd& candidate : found->second) {
            if (candidate.segment != current && !used[candidate.segment]) {
                next = &candidate;
                break;
            }
        }
        if (!next)
            return;
        used[next->segment] = 1;
        current = next->segment;
        point = next->endFlag == 0 ? segments[current].end : segments[current].start;
        chain.push_back(point);
    }
}

// Chains the segments into the result's polylines (see sliceMeshToPolylines).
void chainSegments(const std::vector<CutSegment>& segments, vtkPolyData* result);

} // namespace

vtkSmartPointer<vtkPolyData> sliceMeshToPolylines(vtkPolyData* mesh, const std::array<double, 3>& planeOrigin,
                                                  const std::array<double, 3>& planeNormal)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    if (!mesh || !mesh->GetPoints() || mesh->GetNumberOfPoints() < 3)
        return result;
    const double normalLength =
        std::sqrt(planeNormal[0] * planeNormal[0] + planeNormal[1] * planeNormal[1] + planeNormal[2] * planeNormal[2]);
    if (normalLength < 1e-12)
        return result;
    const Point3 normal{planeNormal[0] / normalLength, planeNormal[1] / normalLength, planeNormal[2] / normalLength};

    std::vector<CutSegment> segments;
    segments.reserve(4096);
    cutCellsOfArray(mesh, mesh->GetPolys(), false, planeOrigin, normal, segments);
    cutCellsOfArray(mesh, mesh->GetStrips(), true, planeOrigin, normal, segments);
    chainSegments(segments, result);
    return result;
}

struct HorizontalSlicer::Index : HeightIndex { };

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
    if (!index_ || !builtFor(mesh))
        return sliceMeshToPolylines(mesh, {0.0, 0.0, z}, {0.0, 0.0, up});
    auto result = vtkSmartPointer<vtkPolyData>::New();
    std::vector<CutSegment> segments;
    segments.reserve(4096);
    cutThroughHeightIndex(mesh, *index_, {0.0, 0.0, z}, {0.0, 0.0, up < 0.0 ? -1.0 : 1.0}, segments);
    chainSegments(segments, result);
    return result;
}

vtkSmartPointer<vtkPolyData> HorizontalSlicerCache::cut(vtkPolyData* mesh, double z, double up)
{
    if (kept_.builtFor(mesh))
        return kept_.cut(mesh, z, up);
    auto found = std::find_if(slicers_.begin(), slicers_.end(),
                              [mesh](const HorizontalSlicer& slicer) { return slicer.builtFor(mesh); });
    if (found == slicers_.end()) {
        slicers_.erase(std::remove_if(slicers_.begin(), slicers_.end(),
                                      [mesh](const HorizontalSlicer& slicer) { return slicer.mesh() == mesh; }),
                       slicers_.end());
        if (slicers_.size() >= kKept)
            slicers_.erase(slicers_.begin());
        slicers_.emplace_back(mesh);
        found = slicers_.end() - 1;
    }
    return found->cut(mesh, z, up);
}

void HorizontalSlicerCache::keep(HorizontalSlicer slicer)
{
    kept_ = std::move(slicer);
}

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
    if (segments.empty())
        return;

    std::unordered_map<SliceEndKey, std::vector<SegmentEnd>, SliceEndKeyHash> ends;
    ends.reserve(segments.size() * 2);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        ends[sliceEndKey(segments[i].start)].push_back({i, 0});
        ends[sliceEndKey(segments[i].end)].push_back({i, 1});
    }

    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    std::vector<char> used(segments.size(), 0);
    std::vector<Point3> forward;
    std::vector<Point3> backward;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (used[i])
            continue;
        used[i] = 1;
        forward.assign(1, segments[i].end);
        walkChain(i, segments[i].end, segments, ends, used, forward);
        backward.assign(1, segments[i].start);
        walkChain(i, segments[i].start, segments, ends, used, backward);

        const vtkIdType length = static_cast<vtkIdType>(backward.size() + forward.size());
        if (length < 2)
            continue;
        lines->InsertNextCell(length);
        for (auto p = backward.rbegin(); p != backward.rend(); ++p)
            lines->InsertCellPoint(points->InsertNextPoint(p->data()));
        for (const Point3& p : forward)
            lines->InsertCellPoint(points->InsertNextPoint(p.data()));
    }
    result->SetPoints(points);
    result->SetLines(lines);
}

} // namespace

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
            if (std::abs(cross) < 1e-10)
                continue;
            const double dx = p[0] - centre[0];
            const double dy = p[1] - centre[1];
            const double along = (dx * uy - dy * ux) / cross;
            if (along < 0.0 || along > 1.0)
                continue;
            const double reach = (dx * ey - dy * ex) / cross;
            const std::array<double, 3> crossing{centre[0] + reach * ux, centre[1] + reach * uy, centre[2]};
            const double distance = std::abs(reach);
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

double crossOf(const ContourPoint2D& o, const ContourPoint2D& a, const ContourPoint2D& b)
{
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

double distance2D(const ContourPoint2D& a, const ContourPoint2D& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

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
        if (edgeLength < 1e-9)
            continue;
        double widest = 0.0;
        for (const ContourPoint2D& p : hull)
            widest = std::max(widest, std::abs(crossOf(a, b, p)) / edgeLength);
        narrowest = anyEdge ? std::min(narrowest, widest) : widest;
        anyEdge = true;
    }
    minWidth = anyEdge ? narrowest : 0.0;
}

} // namespace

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
        shoelace += a[0] * b[1] - b[0] * a[1];
    }
    metrics.area = 0.5 * std::abs(shoelace);
    hullDiameterAndWidth(hull, metrics.maxDiameter, metrics.minWidth);
    if (metrics.area > 0.0)
        metrics.equivalentDiameter = 2.0 * std::sqrt(metrics.area / 3.14159265358979323846);
    return metrics;
}

} // namespace fendral::geometry::helmet
