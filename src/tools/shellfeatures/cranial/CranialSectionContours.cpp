/*
 * Turns surfaces into flat section contours by cutting each with a plane and keeping the cut's
 * polyline with the most points. Mesh names are first mapped to integer layer keys, which decide
 * whether a mesh is shown and in what order. Axis sections then keep two chosen coordinates, while
 * free planes project onto two axes lying in the plane. Axis sections also read and update the
 * caller's cache, so calls sharing one cache must not overlap; the free-plane path keeps no state
 * between calls.
 */
#include "tools/shellfeatures/cranial/CranialSectionContours.h"

#include "geometry/helmet/PlaneSlicing.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>

namespace fendral::tools::shellfeatures {

namespace {

const char* const sectionScanMeshName = "default";
const char* const sectionTargetMeshName = "helmetTarget";
const std::string sectionDesignLayerPrefix = "hsd_layer_";

// Horizontal normals are told apart from others by the length of n x (0, 0, 1).
constexpr double sectionHorizontalPlaneLimit = 1e-6;
constexpr double sectionShortestNormal = 1e-12;
constexpr double sectionSamePosition = 1e-9;

// isHelmetTarget comes from the mesh name, not the key: "hsd_layer_90" also gets key 90 but must
// not use the target's cache entry.
struct SectionEntry {
    int key = kSectionKeyNone;
    vtkPolyData* surface = nullptr;
    bool isHelmetTarget = false;
};

bool hasPoints(vtkPolyData* surface)
{
    return surface != nullptr && surface->GetNumberOfPoints() > 0;
}

bool isCoordinateIndex(int index)
{
    return index >= 0 && index <= 2;
}

SectionPoint3D cross(const SectionPoint3D& a, const SectionPoint3D& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const SectionPoint3D& a, const SectionPoint3D& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double length(const SectionPoint3D& v)
{
    return std::sqrt(dot(v, v));
}

SectionPoint3D scaled(const SectionPoint3D& v, double factor)
{
    return {v[0] * factor, v[1] * factor, v[2] * factor};
}

// The entries of the mesh model's meshes whose key the section shows, the prepared scan instead
// of the live one, and the snapshot when asked for; sorted by key.
template <typename KeyFilter>
std::vector<SectionEntry> sectionEntries(const SectionSources& sources, KeyFilter shows, bool withSnapshot)
{
    std::vector<SectionEntry> entries;
    for (const NamedSurface& mesh : sources.meshes) {
        if (mesh.surface == nullptr)
            continue;
        const int key = sectionLayerKey(mesh.name);
        // Negative keys are not layers, so "hsd_layer_-2" is dropped here and cannot be confused
        // with the mirrored snapshot's key.
        if (key < 0 || !shows(key))
            continue;
        SectionEntry entry{key, mesh.surface, mesh.name == sectionTargetMeshName};
        // Only the surface is swapped; the prepared scan appears only if the mesh "default" is
        // listed with a surface.
        if (mesh.name == sectionScanMeshName && sources.preparedScan != nullptr)
            entry.surface = sources.preparedScan;
        entries.push_back(entry);
    }
    if (withSnapshot && hasPoints(sources.symmetrySnapshot))
        entries.push_back({kSectionKeySymmetrySnapshot, sources.symmetrySnapshot, false});
    // Stable, so entries with equal keys keep their insertion order: "hsd_layer_0" stays ahead of
    // the snapshot, which also has key 0.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SectionEntry& a, const SectionEntry& b) { return a.key < b.key; });
    return entries;
}

bool shownInAxisSection(int key, bool mainOnly)
{
    if (key == kSectionKeyScan || key == kSectionKeyHelmetTarget)
        return true;
    return !mainOnly && key >= kFirstAxisDesignLayerKey && key <= kLastAxisDesignLayerKey;
}

} // namespace

int sectionLayerKey(const std::string& meshName)
{
    if (meshName == sectionScanMeshName)
        return kSectionKeyScan;
    if (meshName == sectionTargetMeshName)
        return kSectionKeyHelmetTarget;
    if (meshName.compare(0, sectionDesignLayerPrefix.size(), sectionDesignLayerPrefix) != 0)
        return kSectionKeyNone;

    std::size_t at = sectionDesignLayerPrefix.size();
    // The cast is needed because std::isspace and std::isdigit are undefined for negative char
    // values.
    while (at < meshName.size() && std::isspace(static_cast<unsigned char>(meshName[at])))
        ++at;
    bool negative = false;
    if (at < meshName.size() && (meshName[at] == '+' || meshName[at] == '-')) {
        negative = meshName[at] == '-';
        ++at;
    }
    const std::size_t firstDigit = at;
    std::int64_t magnitude = 0;
    // One past the 32-bit maximum, 2147483648, so that -2147483648 can be read; the same magnitude
    // without a minus is rejected after the loop.
    const std::int64_t limit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    while (at < meshName.size() && std::isdigit(static_cast<unsigned char>(meshName[at]))) {
        magnitude = magnitude * 10 + (meshName[at] - '0');
        // Checked after each digit, so a long run of digits stops before the 64-bit value can
        // overflow.
        if (magnitude > limit)
            return kSectionKeyNone;
        ++at;
    }
    if (at == firstDigit)
        return kSectionKeyNone;
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
        return kSectionKeyNone;
    return static_cast<int>(value);
}

std::vector<SectionPoint3D> longestPolylinePoints(vtkPolyData* cut)
{
    std::vector<SectionPoint3D> points;
    if (cut == nullptr || cut->GetPoints() == nullptr || cut->GetLines() == nullptr)
        return points;
    auto longest = vtkSmartPointer<vtkIdList>::New();
    auto ids = vtkSmartPointer<vtkIdList>::New();
    vtkCellArray* lines = cut->GetLines();
    for (lines->InitTraversal(); lines->GetNextCell(ids);) {
        // The strict comparison keeps the first of equally long lines. The ids are copied because
        // the next GetNextCell refills the list.
        if (ids->GetNumberOfIds() > longest->GetNumberOfIds())
            longest->DeepCopy(ids);
    }
    if (longest->GetNumberOfIds() < 2)
        return points;
    const vtkIdType pointCount = cut->GetNumberOfPoints();
    points.reserve(static_cast<std::size_t>(longest->GetNumberOfIds()));
    for (vtkIdType i = 0; i < longest->GetNumberOfIds(); ++i) {
        const vtkIdType id = longest->GetId(i);
        // Skipping can leave fewer than two points, even none, so callers cannot rely on the
        // length check above.
        if (id < 0 || id >= pointCount)
            continue;
        SectionPoint3D p;
        cut->GetPoint(id, p.data());
        points.push_back(p);
    }
    return points;
}

std::vector<SectionPoint2D> longestPolyline2D(vtkPolyData* cut, int firstCoordinate, int secondCoordinate)
{
    std::vector<SectionPoint2D> flat;
    if (!isCoordinateIndex(firstCoordinate) || !isCoordinateIndex(secondCoordinate))
        return flat;
    const std::vector<SectionPoint3D> points = longestPolylinePoints(cut);
    flat.reserve(points.size());
    for (const SectionPoint3D& p : points)
        flat.push_back({p[static_cast<std::size_t>(firstCoordinate)], p[static_cast<std::size_t>(secondCoordinate)]});
    return flat;
}

SectionPoint3D cuttingPlaneNormal(double tiltDeg, double azimuthDeg)
{
    const double degree = std::acos(-1.0) / 180.0;
    const double tilt = tiltDeg * degree;
    const double azimuth = azimuthDeg * degree;
    // Example: tilt 90 and azimuth 90 give (0, 1, 0) up to rounding; at tilt 0 the azimuth has no
    // effect.
    return {std::sin(tilt) * std::cos(azimuth), std::sin(tilt) * std::sin(azimuth), std::cos(tilt)};
}

std::vector<SectionPoint2D> projectOntoPlaneAxes(const SectionPlane& plane, vtkPolyData* cut)
{
    std::vector<SectionPoint2D> flat;
    const SectionPoint3D& n = plane.normal;
    // The normal need not be of unit length, since u and v are scaled below, but it must be long
    // enough to give a direction.
    if (length(n) < sectionShortestNormal)
        return flat;
    const std::vector<SectionPoint3D> points = longestPolylinePoints(cut);
    if (points.size() < 2)
        return flat;

    // Example: n = (1, 0, 0) gives u = (0, -1, 0) and v = (0, 0, 1).
    SectionPoint3D u = cross(n, {0.0, 0.0, 1.0});
    // For a nearly horizontal plane this product almost vanishes, and scaling it would magnify
    // rounding noise, so x serves as the reference instead.
    if (length(u) < sectionHorizontalPlaneLimit)
        u = cross(n, {1.0, 0.0, 0.0});
    u = scaled(u, 1.0 / length(u));
    SectionPoint3D v = cross(u, n);
    v = scaled(v, 1.0 / length(v));
    if (v[2] < 0.0)
        v = scaled(v, -1.0);

    flat.reserve(points.size());
    for (const SectionPoint3D& p : points) {
        const SectionPoint3D d{p[0] - plane.origin[0], p[1] - plane.origin[1], p[2] - plane.origin[2]};
        flat.push_back({dot(d, u), dot(d, v)});
    }
    return flat;
}

void TargetSectionCache::clear()
{
    for (TargetSectionCacheEntry& entry : axes)
        entry = TargetSectionCacheEntry{};
    heights.clear();
}

std::vector<SectionContour> axisSectionContours(const SectionSources& sources, const AxisSectionRequest& request,
                                                TargetSectionCache& targetCache)
{
    std::vector<SectionContour> contours;
    if (!isCoordinateIndex(request.axis) || !isCoordinateIndex(request.firstCoordinate) ||
        !isCoordinateIndex(request.secondCoordinate))
        return contours;

    const auto axis = static_cast<std::size_t>(request.axis);
    std::array<double, 3> origin = request.centre;
    // The other two centre coordinates only place the origin within the plane; the position alone
    // decides where the cut lies.
    origin[axis] = request.position;
    std::array<double, 3> normal{0.0, 0.0, 0.0};
    normal[axis] = 1.0;
    TargetSectionCacheEntry& cached = targetCache.axes[axis];

    const auto shown = [&request](int key) { return shownInAxisSection(key, request.mainOnly); };
    for (const SectionEntry& entry : sectionEntries(sources, shown, !request.mainOnly)) {
        if (entry.isHelmetTarget && cached.valid && cached.targetModified == entry.surface->GetMTime() &&
            std::abs(cached.position - request.position) <= sectionSamePosition) {
            // An empty cut is cached as well, so a plane that misses the target is not cut again
            // while the entry holds.
            if (!cached.points.empty())
                contours.push_back({entry.key, cached.points});
            continue;
        }
        // Horizontal cuts go through the height index kept in the cache; the other axes cut the
        // mesh directly.
        const auto cut = axis == 2 ? targetCache.heights.cut(entry.surface, request.position)
                                   : geometry::helmet::sliceMeshToPolylines(entry.surface, origin, normal);
        std::vector<SectionPoint2D> points = longestPolyline2D(cut, request.firstCoordinate, request.secondCoordinate);
        // Has to copy the points into the cache before the move below gives them away.
        if (entry.isHelmetTarget)
            cached = TargetSectionCacheEntry{entry.surface->GetMTime(), request.position, points, true};
        if (!points.empty())
            contours.push_back({entry.key, std::move(points)});
    }

    // Mirroring needs x as first coordinate: with centre x 10, a point at 13 goes to 7 and its
    // second coordinate stays.
    if (request.symmetryView && request.firstCoordinate == 0) {
        const auto snapshot = std::find_if(contours.begin(), contours.end(), [](const SectionContour& contour) {
            return contour.layerKey == kSectionKeySymmetrySnapshot;
        });
        if (snapshot != contours.end()) {
            SectionContour mirrored{kSectionKeyMirroredSnapshot, {}};
            mirrored.points.reserve(snapshot->points.size());
            for (const SectionPoint2D& p : snapshot->points)
                mirrored.points.push_back({2.0 * request.centre[0] - p[0], p[1]});
            // The append may reallocate contours and invalidate the snapshot iterator, so the
            // mirrored points are complete before it.
            contours.push_back(std::move(mirrored));
        }
    }
    return contours;
}

std::vector<SectionContour> cuttingPlaneContours(const SectionSources& sources, const SectionPlane& plane)
{
    std::vector<SectionContour> contours;
    // Admits each key that reaches it; sectionEntries has already dropped negative ones, so layers
    // above 79 show here too.
    const auto everyLayer = [](int) { return true; };
    for (const SectionEntry& entry : sectionEntries(sources, everyLayer, true)) {
        const auto cut = geometry::helmet::sliceMeshToPolylines(entry.surface, plane.origin, plane.normal);
        // Cut and projection must use the same plane, or the contour would be distorted.
        std::vector<SectionPoint2D> points = projectOntoPlaneAxes(plane, cut);
        if (!points.empty())
            contours.push_back({entry.key, std::move(points)});
    }
    return contours;
}

} // namespace fendral::tools::shellfeatures
