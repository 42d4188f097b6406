/*
 * Builds triangle meshes for tests, damages them in controlled ways and measures the result.
 * Generators lay out points and triangles in a fixed order, and several later steps find their
 * targets by that numbering, so changing a generator's order changes what those steps hit. Most
 * damage steps copy the mesh into an indexed soup, edit it there and build a new mesh from it,
 * while the noise step moves the points of the mesh it is given. Random choices come from a
 * generator seeded by the caller. The measuring functions judge connection by point ids and not by
 * position, so coincident points with different ids count as apart.
 */
#include "ScanCorpus.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <unordered_map>
#include <vector>

using namespace fendral;

namespace fendral {

namespace corpus {

namespace {

using Triangle = std::array<vtkIdType, 3>;
using Point = std::array<double, 3>;

// Gives an edge the same key whichever way round a triangle runs it: (7, 3) and (3, 7) both put 3
// in the upper half and 7 in the lower. Ids must fit in 32 bits. Callers get the two ends back
// with key >> 32 and key & 0xffffffff.
std::uint64_t edgeKey(vtkIdType a, vtkIdType b)
{
    const auto lo = static_cast<std::uint64_t>(std::min(a, b));
    const auto hi = static_cast<std::uint64_t>(std::max(a, b));
    return (lo << 32) | hi;
}

// Triangles hold indices into points, so points may be appended freely, but removing or reordering
// them means renumbering every triangle.
struct Soup {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
};

// Keeps all points, used or not, under their old ids. Cells that are not triangles are left out,
// so a triangle's index equals its cell index only when the mesh holds nothing but triangles.
Soup soupOf(vtkPolyData* mesh)
{
    Soup soup;
    soup.points.resize(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        mesh->GetPoint(i, soup.points[static_cast<std::size_t>(i)].data());
    }
    // NewIterator hands over a reference the caller owns, and TakeSmartPointer adopts it without
    // adding another, which would leak the iterator.
    auto cells = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCurrentCell(size, ids);
        if (size == 3) {
            soup.triangles.push_back({ids[0], ids[1], ids[2]});
        }
    }
    return soup;
}

vtkSmartPointer<vtkPolyData> polyDataOf(const Soup& soup)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    // vtkPoints stores floats unless told otherwise. Doubles let a mesh go through soupOf and back
    // without its coordinates being rounded.
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(static_cast<vtkIdType>(soup.points.size()));
    for (std::size_t i = 0; i < soup.points.size(); ++i) {
        points->SetPoint(static_cast<vtkIdType>(i), soup.points[i].data());
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->AllocateExact(static_cast<vtkIdType>(soup.triangles.size()),
                         3 * static_cast<vtkIdType>(soup.triangles.size()));
    for (const Triangle& t : soup.triangles) {
        polys->InsertNextCell(3, t.data());
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

// Drops points no triangle uses, keeping the order of the others.
vtkSmartPointer<vtkPolyData> withoutUnusedPoints(const Soup& soup)
{
    // An entry is -1 for an unused point, then 0 as a mark for a used one, then the new index. The
    // mark cannot be mixed up with new index 0, because each entry is tested once, just before it
    // is overwritten. With five points and the one triangle {1, 3, 4}, the result has three points
    // and the triangle {0, 1, 2}.
    std::vector<vtkIdType> remap(soup.points.size(), -1);
    Soup compact;
    for (const Triangle& t : soup.triangles) {
        for (vtkIdType id : t) {
            remap[static_cast<std::size_t>(id)] = 0;
        }
    }
    for (std::size_t i = 0; i < soup.points.size(); ++i) {
        if (remap[i] == 0) {
            remap[i] = static_cast<vtkIdType>(compact.points.size());
            compact.points.push_back(soup.points[i]);
        }
    }
    for (const Triangle& t : soup.triangles) {
        compact.triangles.push_back({remap[t[0]], remap[t[1]], remap[t[2]]});
    }
    return polyDataOf(compact);
}

Point sub(const Point& a, const Point& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Point crossOf(const Point& a, const Point& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double norm(const Point& a)
{
    return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}

// Lists the triangles on each edge: one means a rim, two an ordinary inner edge, more a
// non-manifold edge. The lists hold triangle indices of this soup and go stale as soon as its
// triangles are changed.
std::unordered_map<std::uint64_t, std::vector<std::size_t>> edgeFaces(const Soup& soup)
{
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> faces;
    // A closed mesh has one and a half edges per triangle, so two per triangle leaves room for
    // rims without rehashing.
    faces.reserve(soup.triangles.size() * 2);
    for (std::size_t f = 0; f < soup.triangles.size(); ++f) {
        const Triangle& t = soup.triangles[f];
        for (int e = 0; e < 3; ++e) {
            faces[edgeKey(t[e], t[(e + 1) % 3])].push_back(f);
        }
    }
    return faces;
}

Point centroid(const Soup& soup, const Triangle& t)
{
    Point c{0.0, 0.0, 0.0};
    for (vtkIdType id : t) {
        for (int axis = 0; axis < 3; ++axis) {
            c[axis] += soup.points[static_cast<std::size_t>(id)][axis] / 3.0;
        }
    }
    return c;
}

// Averages over triangle sides, so an edge shared by two triangles counts twice and a rim edge
// once. Without triangles it gives 0 instead of dividing by zero.
double meanEdge(const Soup& soup)
{
    double sum = 0.0;
    for (const Triangle& t : soup.triangles) {
        for (int e = 0; e < 3; ++e) {
            sum += norm(sub(soup.points[t[e]], soup.points[t[(e + 1) % 3]]));
        }
    }
    return soup.triangles.empty() ? 0.0 : sum / (3.0 * static_cast<double>(soup.triangles.size()));
}

// Point s of latitude ring `ring` (from 1) when point 0 is the north pole and every ring has
// `segments` points.
vtkIdType latitudeRingPoint(int ring, int s, int segments)
{
    // The remainder closes the ring: with 128 segments, s = 128 on ring 2 gives 1 + 128 + 0 = 129,
    // the same point as s = 0. Callers can therefore pass s + 1 without a check.
    return static_cast<vtkIdType>(1 + (ring - 1) * segments + (s % segments));
}

// The fan around the north pole and the bands between rings 1 .. lastRing.
void stitchLatitudeRings(Soup& soup, int lastRing, int segments)
{
    // The corner order here and in the bands makes the normals point away from the axis, provided
    // the azimuth grows with s and the rings go downwards from the pole.
    for (int s = 0; s < segments; ++s) {
        soup.triangles.push_back({0, latitudeRingPoint(1, s, segments), latitudeRingPoint(1, s + 1, segments)});
    }
    for (int ring = 1; ring < lastRing; ++ring) {
        for (int s = 0; s < segments; ++s) {
            const vtkIdType u0 = latitudeRingPoint(ring, s, segments);
            const vtkIdType u1 = latitudeRingPoint(ring, s + 1, segments);
            const vtkIdType l0 = latitudeRingPoint(ring + 1, s, segments);
            const vtkIdType l1 = latitudeRingPoint(ring + 1, s + 1, segments);
            soup.triangles.push_back({u0, l0, l1});
            soup.triangles.push_back({u0, l1, u1});
        }
    }
}

} // namespace

// The parameter rings counts bands from pole to pole, so there are rings - 1 circles of points
// between the two poles. That makes 2 + (rings - 1) x segments points and 2 x segments x (rings -
// 1) triangles: 8 rings and 16 segments give 114 and 224.
vtkSmartPointer<vtkPolyData> ellipsoid(double a, double b, double c, int rings, int segments)
{
    Soup soup;
    // The north pole has to be inserted first, as latitudeRingPoint and stitchLatitudeRings take
    // it to be point 0.
    soup.points.push_back({0.0, 0.0, c});
    for (int ring = 1; ring < rings; ++ring) {
        const double polar = M_PI * ring / rings;
        for (int s = 0; s < segments; ++s) {
            const double azimuth = 2.0 * M_PI * s / segments;
            soup.points.push_back({a * std::sin(polar) * std::cos(azimuth), b * std::sin(polar) * std::sin(azimuth),
                                   c * std::cos(polar)});
        }
    }
    const auto south = static_cast<vtkIdType>(soup.points.size());
    soup.points.push_back({0.0, 0.0, -c});
    stitchLatitudeRings(soup, rings - 1, segments);
    for (int s = 0; s < segments; ++s) {
        // Runs s + 1 before s, the reverse of the northern fan, because from outside the south
        // pole is seen from below.
        soup.triangles.push_back(
            {south, latitudeRingPoint(rings - 1, s + 1, segments), latitudeRingPoint(rings - 1, s, segments)});
    }
    return polyDataOf(soup);
}

vtkSmartPointer<vtkPolyData> sphere(double radius, int rings, int segments)
{
    return ellipsoid(radius, radius, radius, rings, segments);
}

// Half a sphere, open at the bottom. Unlike in ellipsoid, the last of the rings is a circle of
// points too, the rim at the equator, and no second pole follows it.
vtkSmartPointer<vtkPolyData> openDome(double radius, int rings, int segments)
{
    Soup soup;
    soup.points.push_back({0.0, 0.0, radius});
    for (int ring = 1; ring <= rings; ++ring) {
        const double polar = 0.5 * M_PI * ring / rings;
        // The cosine of a rounded quarter turn is not exactly zero, so the last ring is set to
        // height 0 outright, which keeps the rim flat.
        const double height = ring == rings ? 0.0 : radius * std::cos(polar);
        for (int s = 0; s < segments; ++s) {
            const double azimuth = 2.0 * M_PI * s / segments;
            soup.points.push_back(
                {radius * std::sin(polar) * std::cos(azimuth), radius * std::sin(polar) * std::sin(azimuth), height});
        }
    }
    stitchLatitudeRings(soup, rings, segments);
    return polyDataOf(soup);
}

// Makes a closed wall from two domes and a flat strip joining their rims. Both domes have the same
// rings and segments, so the inner partner of an outer point is simply its id plus shift. The
// inner radius must be the smaller one for the normals to point out of the wall.
vtkSmartPointer<vtkPolyData> helmetShell(double outerRadius, double innerRadius, int rings, int segments)
{
    Soup shell = soupOf(openDome(outerRadius, rings, segments));
    const Soup inner = soupOf(openDome(innerRadius, rings, segments));
    const auto shift = static_cast<vtkIdType>(shell.points.size());
    shell.points.insert(shell.points.end(), inner.points.begin(), inner.points.end());
    for (const Triangle& t : inner.triangles) {
        // Swapping two corners turns the inner dome's normals towards the hollow, which is the
        // outside of the wall there.
        shell.triangles.push_back({t[0] + shift, t[2] + shift, t[1] + shift});
    }
    for (int s = 0; s < segments; ++s) {
        const vtkIdType outer0 = latitudeRingPoint(rings, s, segments);
        const vtkIdType outer1 = latitudeRingPoint(rings, s + 1, segments);
        const vtkIdType inner0 = shift + outer0;
        const vtkIdType inner1 = shift + outer1;
        // Runs each outer rim edge against the direction the outer dome runs it, so the winding
        // agrees across the rim and the strip faces down.
        shell.triangles.push_back({outer1, outer0, inner0});
        shell.triangles.push_back({outer1, inner0, inner1});
    }
    return polyDataOf(shell);
}

// Thins the wall within capDeg of an axis halfway between +x and +z by moving inner points along
// their own radius. The outer surface and all triangles stay as they are, so the shell remains
// closed. With an outer radius of 100, a wall of 4 and a patch wall of 1, inner points in the
// patch go from radius 96 to 99.
vtkSmartPointer<vtkPolyData> helmetShellWithThinPatch(double outerRadius, double wallMm, double patchWallMm,
                                                      double capDeg)
{
    vtkSmartPointer<vtkPolyData> dome = helmetShell(outerRadius, outerRadius - wallMm, 48, 128);
    const double axis[3] = {std::sqrt(0.5), 0.0, std::sqrt(0.5)};
    // Halfway through the wall tells the two surfaces apart despite rounding: for radius 100 and
    // wall 4 the limit is 98, with inner points at 96 and outer ones at 100.
    const double innerLimit = outerRadius - 0.5 * wallMm;
    const double patchRadius = outerRadius - patchWallMm;
    vtkPoints* points = dome->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double radius = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // The cosine of the angle between the point and the axis, as the axis has length 1. A
        // larger cosine means a smaller angle, hence the greater-than test against the cosine of
        // capDeg.
        const double along = (p[0] * axis[0] + p[1] * axis[1] + p[2] * axis[2]) / radius;
        if (radius < innerLimit && along > std::cos(capDeg * M_PI / 180.0)) {
            const double k = patchRadius / radius;
            points->SetPoint(i, p[0] * k, p[1] * k, p[2] * k);
        }
    }
    return dome;
}

// Joins rows + 1 rings of sides points each, stored one after another from id first. The last
// column wraps to the start of its own ring. Normals point outwards when the rings run
// counterclockwise seen from above and each ring lies higher than the one before.
void stitchRings(vtkCellArray* polys, vtkIdType first, int rows, int sides)
{
    for (int row = 0; row < rows; ++row) {
        for (int k = 0; k < sides; ++k) {
            const vtkIdType a = first + static_cast<vtkIdType>(row) * sides + k;
            const vtkIdType b = first + static_cast<vtkIdType>(row) * sides + (k + 1) % sides;
            const vtkIdType lower[3] = {a, b, b + sides};
            const vtkIdType upper[3] = {a, b + sides, a + sides};
            polys->InsertNextCell(3, lower);
            polys->InsertNextCell(3, upper);
        }
    }
}

vtkSmartPointer<vtkPolyData> stitchedTube(vtkPoints* rings, int sides)
{
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    // The number of rows follows from the points: ten rings have nine rows between them. The point
    // count must be a multiple of sides, or the leftover points go unused. Both ends stay open.
    stitchRings(polys, 0, static_cast<int>(rings->GetNumberOfPoints() / sides) - 1, sides);
    auto tube = vtkSmartPointer<vtkPolyData>::New();
    tube->SetPoints(rings);
    tube->SetPolys(polys);
    return tube;
}

// Here rings counts circles of points, so there are rings - 1 rows of quads. Point (ring, s) has
// id ring x segments + s, and quad (row, s) owns triangles 2 x (row x segments + s) and the next
// one. legWithAwkwardHoles edits points and triangles by these numbers.
vtkSmartPointer<vtkPolyData> openCylinder(double radius, double height, int rings, int segments)
{
    Soup soup;
    for (int ring = 0; ring < rings; ++ring) {
        for (int s = 0; s < segments; ++s) {
            const double azimuth = 2.0 * M_PI * s / segments;
            // The lower bound of 1 keeps a single ring from dividing by zero; that ring lies at
            // height 0 and gets no triangles.
            soup.points.push_back(
                {radius * std::cos(azimuth), radius * std::sin(azimuth), height * ring / std::max(1, rings - 1)});
        }
    }
    auto at = [segments](int ring, int s) { return static_cast<vtkIdType>(ring * segments + (s % segments)); };
    for (int ring = 0; ring + 1 < rings; ++ring) {
        for (int s = 0; s < segments; ++s) {
            soup.triangles.push_back({at(ring, s), at(ring, s + 1), at(ring + 1, s + 1)});
            soup.triangles.push_back({at(ring, s), at(ring + 1, s + 1), at(ring + 1, s)});
        }
    }
    return polyDataOf(soup);
}

// Cuts a V out of the upper end, centred on the +x side, by dropping whole triangles, so the cut
// edge is stepped and not smooth. Points are renumbered in the order the kept triangles first use
// them, so the cylinder's numbering no longer holds in the result.
vtkSmartPointer<vtkPolyData> notchedTube(double radius, double height, double notchDepth, double notchHalfDeg,
                                         int rings, int segments)
{
    Soup tube = soupOf(openCylinder(radius, height, rings, segments));
    Soup notched;
    std::vector<vtkIdType> remap(tube.points.size(), -1);
    for (const Triangle& t : tube.triangles) {
        Point centre{0.0, 0.0, 0.0};
        for (const vtkIdType id : t) {
            for (int a = 0; a < 3; ++a) {
                centre[a] += tube.points[static_cast<std::size_t>(id)][a] / 3.0;
            }
        }
        const double angle = std::abs(std::atan2(centre[1], centre[0])) * 180.0 / M_PI;
        // The allowed angle grows from 0 at the notch's bottom to notchHalfDeg at the tube's end.
        // With height 300, depth 60 and half angle 30, a triangle at 270 is dropped below 30 x
        // (270 - 240) / 60 = 15 degrees. Further down the limit is negative, which no absolute
        // angle is below, so everything there stays. The depth must not be zero.
        if (angle < notchHalfDeg * (centre[2] - (height - notchDepth)) / notchDepth) {
            continue;
        }
        Triangle kept;
        for (int c = 0; c < 3; ++c) {
            vtkIdType& id = remap[static_cast<std::size_t>(t[c])];
            if (id < 0) {
                id = static_cast<vtkIdType>(notched.points.size());
                notched.points.push_back(tube.points[static_cast<std::size_t>(t[c])]);
            }
            kept[c] = id;
        }
        notched.triangles.push_back(kept);
    }
    return polyDataOf(notched);
}

// Shifts points in place by up to normalAmplitude along the normal, and inner points also sideways
// within the surface. Normals, edge lengths and rim flags are all gathered before the first point
// moves, so no point's shift depends on another's. Triangles and ids stay the same. A seed repeats
// its result only with the same mesh and the same standard library, whose distributions are not
// fixed by the C++ standard.
void addScanNoise(vtkPolyData* mesh, double tangentialFraction, double normalAmplitude, std::uint32_t seed)
{
    Soup soup = soupOf(mesh);
    const std::size_t n = soup.points.size();
    std::vector<Point> normals(n, Point{0.0, 0.0, 0.0});
    std::vector<double> shortestEdge(n, std::numeric_limits<double>::infinity());
    std::unordered_map<std::uint64_t, int> uses;
    for (const Triangle& t : soup.triangles) {
        const Point faceNormal =
            crossOf(sub(soup.points[t[1]], soup.points[t[0]]), sub(soup.points[t[2]], soup.points[t[0]]));
        for (int e = 0; e < 3; ++e) {
            for (int axis = 0; axis < 3; ++axis) {
                // The cross product is added unnormalised, so its length, twice the triangle's
                // area, makes large triangles count for more in the point's normal.
                normals[t[e]][axis] += faceNormal[axis];
            }
            const double length = norm(sub(soup.points[t[e]], soup.points[t[(e + 1) % 3]]));
            shortestEdge[t[e]] = std::min(shortestEdge[t[e]], length);
            shortestEdge[t[(e + 1) % 3]] = std::min(shortestEdge[t[(e + 1) % 3]], length);
            ++uses[edgeKey(t[e], t[(e + 1) % 3])];
        }
    }
    std::vector<char> onBoundary(n, 0);
    for (const auto& [key, count] : uses) {
        // An edge used by one triangle is a rim edge, and both its ends are marked.
        if (count == 1) {
            onBoundary[key >> 32] = 1;
            onBoundary[key & 0xffffffffu] = 1;
        }
    }
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (std::size_t i = 0; i < n; ++i) {
        Point normal = normals[i];
        const double length = norm(normal);
        // Points without triangles still have an infinite shortest edge, and points whose normals
        // cancel have no direction, so both stay put. Written as a negated comparison, the test
        // also catches a length that is not a number.
        if (!(length > 0.0) || !std::isfinite(shortestEdge[i])) {
            continue;
        }
        normal = {normal[0] / length, normal[1] / length, normal[2] / length};
        Point offset{0.0, 0.0, 0.0};
        // Rim points get no sideways shift, only the one along the normal. They also draw one
        // random number where inner points draw five, so changing which points lie on a rim
        // changes the noise of all points after them.
        if (!onBoundary[i]) {
            const Point random3{unit(random), unit(random), unit(random)};
            Point tangent = crossOf(normal, random3);
            const double tangentLength = norm(tangent);
            // Ties the sideways shift to the point's own shortest edge: with a fraction of 0.2 and
            // a shortest edge of 2.5 it is at most 0.5. Points of very thin triangles therefore
            // hardly move sideways.
            const double reach = tangentialFraction * shortestEdge[i] * std::abs(unit(random));
            // A random vector parallel to the normal leaves no tangent to normalise, in which case
            // the sideways shift is left at zero.
            if (tangentLength > 1e-12) {
                offset = {tangent[0] / tangentLength * reach, tangent[1] / tangentLength * reach,
                          tangent[2] / tangentLength * reach};
            }
        }
        const double along = normalAmplitude * unit(random);
        for (int axis = 0; axis < 3; ++axis) {
            soup.points[i][axis] += offset[axis] + normal[axis] * along;
        }
    }
    vtkPoints* points = mesh->GetPoints();
    for (std::size_t i = 0; i < n; ++i) {
        points->SetPoint(static_cast<vtkIdType>(i), soup.points[i].data());
    }
    // SetPoint does not mark the points as changed, so without these calls cached bounds and
    // filters downstream could keep using the old positions.
    points->Modified();
    mesh->Modified();
}

// Pushes a window of the wall through the opposite side without changing any triangle, so those at
// the window's edge stretch across the tube and pass through the far wall. The mesh is just as
// connected as before and only its shape crosses itself.
vtkSmartPointer<vtkPolyData> tubeThrownThroughItself(double radius, double height, int rings, int segments,
                                                     double tangentialFraction, double normalAmplitude,
                                                     std::uint32_t seed)
{
    auto tube = openCylinder(radius, height, rings, segments);
    addScanNoise(tube, tangentialFraction, normalAmplitude, seed);
    for (vtkIdType i = 0; i < tube->GetNumberOfPoints(); ++i) {
        double p[3];
        tube->GetPoint(i, p);
        // Picks the middle half of the height within 0.3 radians of +x. At radius 40, a point at x
        // = 40 lands at 40 - 90 = -50, beyond the far wall at -40.
        if (p[2] > 0.25 * height && p[2] < 0.75 * height && std::abs(std::atan2(p[1], p[0])) < 0.3) {
            tube->GetPoints()->SetPoint(i, p[0] - 2.25 * radius, p[1], p[2]);
        }
    }
    return tube;
}

// Removes patches of triangles from a copy and leaves the given mesh alone. Plain holes are placed
// first, then pairs of holes that meet in one point, both from one shuffled list of triangles and
// one list of centres, so they keep their distance from each other. Neighbours are looked up in
// the undamaged mesh throughout, with removed telling what has gone.
PunchedHoles punchHoles(vtkPolyData* mesh, const HoleLayout& layout, std::uint32_t seed)
{
    Soup soup = soupOf(mesh);
    const auto faces = edgeFaces(soup);
    std::vector<std::vector<std::size_t>> vertexFaces(soup.points.size());
    for (std::size_t f = 0; f < soup.triangles.size(); ++f) {
        for (vtkIdType id : soup.triangles[f]) {
            vertexFaces[static_cast<std::size_t>(id)].push_back(f);
        }
    }
    // Faces touching the mesh's own rim are never seeds, so holes stay apart from it.
    std::vector<char> nearRim(soup.triangles.size(), 0);
    // Marks every triangle with a corner on the rim, not just those with a rim edge. Growing holes
    // skip marked triangles as well, so at least one triangle always lies between a hole and the
    // rim.
    for (const auto& [key, list] : faces) {
        if (list.size() == 1) {
            for (vtkIdType end : {static_cast<vtkIdType>(key >> 32), static_cast<vtkIdType>(key & 0xffffffffu)}) {
                for (std::size_t f : vertexFaces[static_cast<std::size_t>(end)]) {
                    nearRim[f] = 1;
                }
            }
        }
    }

    const double edge = meanEdge(soup);
    // With two ring steps, centres are more than ten mean edges apart. The share that grows with
    // ringSteps makes room for the two holes, and the six extra edges leave surface between them.
    // Being based on the mean edge, it presumes fairly even triangles.
    const double spacing = edge * (2.0 * layout.ringSteps + 6.0);
    std::vector<std::size_t> order(soup.triangles.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::mt19937 random(seed);
    std::shuffle(order.begin(), order.end(), random);

    std::vector<Point> centres;
    auto farFromOthers = [&](const Point& c) {
        return std::all_of(centres.begin(), centres.end(),
                           [&](const Point& other) { return norm(sub(c, other)) > spacing; });
    };
    // Gives -1 at a rim edge and also where more than two triangles share the edge, as there is no
    // single neighbour to go on to.
    auto neighbourAcross = [&](std::size_t f, vtkIdType a, vtkIdType b) -> long {
        const auto it = faces.find(edgeKey(a, b));
        if (it == faces.end() || it->second.size() != 2) {
            return -1;
        }
        return static_cast<long>(it->second[0] == f ? it->second[1] : it->second[0]);
    };

    std::vector<char> removed(soup.triangles.size(), 0);
    PunchedHoles result;
    std::size_t next = 0;
    // Each pass uses up one candidate, but hole only grows when one is accepted. On a small or
    // crowded mesh the list runs out first, so callers should read result.holes and not rely on
    // layout.holeCount.
    for (int hole = 0; hole < layout.holeCount && next < order.size(); ++next) {
        const std::size_t start = order[next];
        const Point c = centroid(soup, soup.triangles[start]);
        if (nearRim[start] || !farFromOthers(c)) {
            continue;
        }
        centres.push_back(c);
        std::vector<std::size_t> frontier{start};
        removed[start] = 1;
        // Each step takes the triangles across the edges of those removed in the step before. On a
        // regular mesh, 0, 1 and 2 steps remove 1, 4 and 10 triangles. Marking a triangle as it is
        // found keeps it from entering the next frontier twice.
        for (int step = 0; step < layout.ringSteps; ++step) {
            std::vector<std::size_t> grown;
            for (std::size_t f : frontier) {
                const Triangle& t = soup.triangles[f];
                for (int e = 0; e < 3; ++e) {
                    const long across = neighbourAcross(f, t[e], t[(e + 1) % 3]);
                    if (across >= 0 && !removed[across] && !nearRim[across]) {
                        removed[across] = 1;
                        grown.push_back(static_cast<std::size_t>(across));
                    }
                }
            }
            frontier = grown;
        }
        ++hole;
        ++result.holes;
    }
    // Carries on where the first loop stopped, so no candidate is tried twice. Removing two
    // triangles that lie across a point from each other, with others left between them on both
    // sides, leaves that point with four rim edges.
    for (int pinch = 0; pinch < layout.pinchCount && next < order.size(); ++next) {
        const std::size_t first = order[next];
        const Triangle& t = soup.triangles[first];
        const vtkIdType centre = t[0];
        const Point c = soup.points[static_cast<std::size_t>(centre)];
        const auto& fan = vertexFaces[static_cast<std::size_t>(centre)];
        if (nearRim[first] || fan.size() < 5 || !farFromOthers(c)) {
            continue;
        }
        // The fan face sharing no corner but the centre with the first one lies across it.
        long opposite = -1;
        for (std::size_t g : fan) {
            const Triangle& u = soup.triangles[g];
            const bool disjoint = std::none_of(u.begin(), u.end(), [&](vtkIdType id) {
                return id != centre && std::find(t.begin(), t.end(), id) != t.end();
            });
            if (g != first && disjoint && !nearRim[g]) {
                opposite = static_cast<long>(g);
                break;
            }
        }
        if (opposite < 0) {
            continue;
        }
        centres.push_back(c);
        for (std::size_t f : {first, static_cast<std::size_t>(opposite)}) {
            removed[f] = 1;
            const Triangle& u = soup.triangles[f];
            for (int e = 0; e < 3; ++e) {
                // Looks at the one edge of the triangle that does not meet the centre and takes
                // the triangle beyond it too, making the hole two triangles deep. A neighbour that
                // reaches the centre is left, since it is part of the fan that has to separate the
                // two holes there.
                if (u[e] != centre && u[(e + 1) % 3] != centre) {
                    const long across = neighbourAcross(f, u[e], u[(e + 1) % 3]);
                    const bool touchesCentre =
                        across >= 0 && std::find(soup.triangles[across].begin(), soup.triangles[across].end(),
                                                 centre) != soup.triangles[across].end();
                    if (across >= 0 && !touchesCentre && !nearRim[across]) {
                        removed[across] = 1;
                    }
                }
            }
        }
        ++pinch;
        result.holes += 2;
    }

    Soup kept;
    kept.points = soup.points;
    for (std::size_t f = 0; f < soup.triangles.size(); ++f) {
        if (!removed[f]) {
            kept.triangles.push_back(soup.triangles[f]);
        }
    }
    result.mesh = withoutUnusedPoints(kept);
    // Counted on the finished mesh and not taken from the loop, so pinches that were in the input
    // or came about in other ways are included.
    result.pinchVertices = static_cast<int>(countPinchVertices(result.mesh));
    return result;
}

// Builds an open tube with 120 rows of 96 quads and cuts 12 + 2 + 2 + 1 + 3 = 20 holes at fixed
// places. Only the noise depends on the seed; which triangles go does not.
AwkwardHoles legWithAwkwardHoles(std::uint32_t seed)
{
    constexpr int kRings = 121;
    constexpr int kSegments = 96;
    constexpr int kFoldRing = 60;
    vtkSmartPointer<vtkPolyData> tube = openCylinder(45.0, 300.0, kRings, kSegments);
    for (int s = 0; s < kSegments; ++s) {
        const auto id = static_cast<vtkIdType>(kFoldRing * kSegments + s);
        double p[3];
        tube->GetPoint(id, p);
        // Draws ring 60, at half the height, in from radius 45 to 37, which leaves a crease round
        // the leg. This must come before the noise and before the soup is copied from the tube.
        p[0] *= 37.0 / 45.0;
        p[1] *= 37.0 / 45.0;
        tube->GetPoints()->SetPoint(id, p);
    }
    // Noise goes on while the tube is whole, so points that later lie on hole rims are shifted
    // sideways like any other. It keeps the triangle order, which the quad numbers below rely on.
    addScanNoise(tube, 0.15, 0.1, seed);
    Soup soup = soupOf(tube);
    // openCylinder's quad (row, s) is triangles 2 (row x segments + s) (below its diagonal)
    // and the one after it (above).
    std::vector<char> removed(soup.triangles.size(), 0);
    const auto remove = [&](int row, int s, int half) {
        const std::size_t quad = static_cast<std::size_t>(row * kSegments + (s % kSegments));
        removed[2 * quad + static_cast<std::size_t>(half)] = 1;
    };
    const auto removeQuads = [&](int row, int s, int rows, int columns) {
        for (int r = row; r < row + rows; ++r) {
            for (int c = s; c < s + columns; ++c) {
                remove(r, c, 0);
                remove(r, c, 1);
            }
        }
    };
    AwkwardHoles result;
    result.rimSegments = kSegments;
    // Six rows at two places round the leg make twelve holes of two by two quads. Columns 5 and 53
    // are 48 of 96 segments apart, so they face each other.
    for (int row : {10, 25, 40, 80, 95, 105}) {
        for (int s : {5, 53}) {
            removeQuads(row, s, 2, 2);
            ++result.holes;
        }
    }
    // Two holes touching at one point.
    removeQuads(15, 30, 2, 2);
    // The first hole covers rows 15 and 16, columns 30 and 31, and this one rows 17 and 18,
    // columns 32 and 33. All they share is the point on ring 17 at column 32.
    removeQuads(17, 32, 2, 2);
    result.holes += 2;
    // Two holes whose rims share a row of points: the triangles left between them touch each
    // other only at their corners.
    removeQuads(70, 30, 1, 5);
    // Only the upper half of each quad in row 71 goes. The five lower halves stay as a chain
    // between the two holes, each meeting the next in one point of ring 71.
    for (int s = 30; s < 35; ++s) {
        remove(71, s, 1);
    }
    removeQuads(72, 30, 1, 5);
    result.holes += 2;
    // A ring of a hole round a quad that hangs on by one corner to a quad of the surface.
    for (int r = 45; r < 48; ++r) {
        for (int s = 70; s < 73; ++s) {
            // Of the nine quads, the middle one (46, 71) and the corner one (47, 72) are kept.
            // They share the point on ring 47 at column 72, by which the middle quad hangs.
            if (!(r == 46 && s == 71) && !(r == 47 && s == 72)) {
                removeQuads(r, s, 1, 1);
            }
        }
    }
    ++result.holes;
    // Across the fold, a slit round the leg and a slit along it.
    removeQuads(kFoldRing - 1, 20, 2, 3);
    // One row high and 20 columns wide, which is 75 degrees of the leg; the next slit is one
    // column wide and 15 rows of 2.5 long, so 37.5.
    removeQuads(88, 60, 1, 20);
    removeQuads(20, 85, 15, 1);
    result.holes += 3;

    Soup kept;
    kept.points = soup.points;
    // A triangle on the fold hole's rim folded over, as scanners leave them: wound the other way.
    const std::size_t folded = 2 * static_cast<std::size_t>((kFoldRing - 2) * kSegments + 21) + 1;
    // The index names the upper half of quad (58, 21), triangle 11179, whose top edge lies on ring
    // 59, where the fold hole begins. Swapping two corners reverses its normal without moving a
    // point, so edge counts do not show it.
    std::swap(soup.triangles[folded][1], soup.triangles[folded][2]);
    for (std::size_t f = 0; f < soup.triangles.size(); ++f) {
        if (!removed[f]) {
            kept.triangles.push_back(soup.triangles[f]);
        }
    }
    result.mesh = withoutUnusedPoints(kept);
    return result;
}

// Each triangle gets three points of its own, so although all lie in the same place, none are
// joined by id. With shrunkToAPoint all corners are at (7, 7, 7) and every triangle has zero area.
vtkSmartPointer<vtkPolyData> coincidentSoup(int count, bool shrunkToAPoint)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const double corners[3][3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    for (int t = 0; t < count; ++t) {
        vtkIdType ids[3];
        for (int c = 0; c < 3; ++c) {
            ids[c] = shrunkToAPoint ? points->InsertNextPoint(7, 7, 7) : points->InsertNextPoint(corners[c]);
        }
        polys->InsertNextCell(3, ids);
    }
    auto soup = vtkSmartPointer<vtkPolyData>::New();
    soup->SetPoints(points);
    soup->SetPolys(polys);
    return soup;
}

// Appends the copies after the original cells, so existing cell ids stay valid. The mesh must have
// at least one cell. The result shares its points object with the input, so moving points in one
// moves them in the other.
vtkSmartPointer<vtkPolyData> withCopiesOfFirstFace(vtkPolyData* mesh, int copies)
{
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->DeepCopy(mesh->GetPolys());
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    mesh->GetPolys()->GetCellAtId(0, size, ids);
    std::vector<vtkIdType> face(ids, ids + size);
    std::vector<vtkIdType> turned(face.rbegin(), face.rend());
    for (int copy = 0; copy < copies; ++copy) {
        // Every third copy is wound the other way: of six copies, numbers 2 and 5 are turned. In a
        // closed mesh, each edge of the first face ends up with 2 + copies uses.
        polys->InsertNextCell(size, copy % 3 == 2 ? turned.data() : face.data());
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(mesh->GetPoints());
    result->SetPolys(polys);
    return result;
}

// Column x owns points 2x at y = 0 and 2x + 1 at y = 1. Square 1 thus becomes {2, 4, 5} and {2, 5,
// 3}, both facing +z.
vtkSmartPointer<vtkPolyData> squareStrip(int squares)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int x = 0; x <= squares; ++x) {
        points->InsertNextPoint(x, 0.0, 0.0);
        points->InsertNextPoint(x, 1.0, 0.0);
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType x = 0; x < squares; ++x) {
        const vtkIdType lower[3] = {2 * x, 2 * x + 2, 2 * x + 3};
        const vtkIdType upper[3] = {2 * x, 2 * x + 3, 2 * x + 1};
        polys->InsertNextCell(3, lower);
        polys->InsertNextCell(3, upper);
    }
    auto strip = vtkSmartPointer<vtkPolyData>::New();
    strip->SetPoints(points);
    strip->SetPolys(polys);
    return strip;
}

// Splits triangles to make up to count slivers, then up to count needles, each split adding one
// point and two triangles. No gaps or loose edge points arise: a sliver's new point lies inside
// its triangle, and a needle's is used by both triangles on the edge. There may be fewer of either
// when no untouched triangles are left.
vtkSmartPointer<vtkPolyData> withSliversAndNeedles(vtkPolyData* mesh, int count, std::uint32_t seed)
{
    Soup soup = soupOf(mesh);
    const auto faces = edgeFaces(soup);
    std::vector<std::size_t> order(soup.triangles.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::mt19937 random(seed);
    std::shuffle(order.begin(), order.end(), random);
    // Marks the corners of every changed triangle and each added point. A triangle with no marked
    // corner is still as it was, and so are its neighbours across edges, which is why the edge map
    // built at the start can still be used for it.
    std::vector<char> touched(soup.points.size(), 0);
    auto untouched = [&](const Triangle& t) {
        return std::none_of(t.begin(), t.end(), [&](vtkIdType id) { return touched[id] != 0; });
    };
    auto touch = [&](const Triangle& t) {
        for (vtkIdType id : t) {
            touched[id] = 1;
        }
    };
    auto addPoint = [&](const Point& p) {
        soup.points.push_back(p);
        touched.push_back(1);
        return static_cast<vtkIdType>(soup.points.size() - 1);
    };

    int slivers = 0;
    int needles = 0;
    for (std::size_t f : order) {
        if (slivers >= count && needles >= count) {
            break;
        }
        // A copy, because the entry is overwritten and the list grows below while the old corners
        // are still needed.
        const Triangle t = soup.triangles[f];
        if (!untouched(t)) {
            continue;
        }
        if (slivers < count) {
            // Split at a point a hair inside the middle of edge (t0, t1): (t0, t1, m) is a sliver.
            const Point& a = soup.points[t[0]];
            const Point& b = soup.points[t[1]];
            const Point& c = soup.points[t[2]];
            Point m;
            for (int axis = 0; axis < 3; ++axis) {
                const double middle = 0.5 * (a[axis] + b[axis]);
                // The new point lies a thousandth of the way from the edge's middle to the third
                // corner, so the sliver has the full edge as its base and a thousandth of the
                // triangle's height.
                m[axis] = middle + 1e-3 * (c[axis] - middle);
            }
            // Adding a point may move the point storage, so the references a, b and c must not be
            // used after this.
            const vtkIdType mid = addPoint(m);
            touch(t);
            soup.triangles[f] = {t[0], t[1], mid};
            soup.triangles.push_back({t[1], t[2], mid});
            soup.triangles.push_back({t[2], t[0], mid});
            ++slivers;
            continue;
        }
        const auto it = faces.find(edgeKey(t[0], t[1]));
        // A needle needs exactly two triangles on the edge, since both have to take in the new
        // point. The candidate is passed over otherwise.
        if (it == faces.end() || it->second.size() != 2) {
            continue;
        }
        const std::size_t g = it->second[0] == f ? it->second[1] : it->second[0];
        const Triangle u = soup.triangles[g];
        if (!untouched(u)) {
            continue;
        }
        // Split edge (t0, t1) right next to t0: the two triangles at t0 become needles.
        const Point& a = soup.points[t[0]];
        const Point& b = soup.points[t[1]];
        // One ten-thousandth along the edge from t0: on an edge of 2.5 the short side of the
        // needles is 0.00025.
        const vtkIdType near =
            addPoint({a[0] + 1e-4 * (b[0] - a[0]), a[1] + 1e-4 * (b[1] - a[1]), a[2] + 1e-4 * (b[2] - a[2])});
        touch(t);
        touch(u);
        soup.triangles[f] = {t[0], near, t[2]};
        soup.triangles.push_back({near, t[1], t[2]});
        // The neighbour runs the edge the other way round: (t1, t0, d).
        int at = 0;
        // Stops because u shares the edge and so contains t1. In a consistently wound mesh t0
        // follows it and the corner after that is the one off the edge: for u = {d, t1, t0}, at is
        // 1 and (1 + 2) % 3 = 0 gives d.
        while (u[at] != t[1]) {
            ++at;
        }
        const vtkIdType d = u[(at + 2) % 3];
        soup.triangles[g] = {t[1], near, d};
        soup.triangles.push_back({near, t[0], d});
        ++needles;
    }
    return polyDataOf(soup);
}

// Joins a round heel, a straight widening and an elliptic toe that meet at the same widths: 30 at
// y = 30 and 47.5 at y = 170. In between, y = 100 gives 30 + 17.5 x 70 / 140 = 38.75. The width is
// 0 at y = 0 and y = 250, and the lower bounds keep the roots real beyond those ends.
double footHalfWidth(double y)
{
    if (y < 30.0) {
        return 30.0 * std::sqrt(std::max(0.0, 1.0 - std::pow((30.0 - y) / 30.0, 2)));
    }
    if (y < 170.0) {
        return 30.0 + 17.5 * (y - 30.0) / 140.0;
    }
    return 47.5 * std::sqrt(std::max(0.0, 1.0 - std::pow((y - 170.0) / 80.0, 2)));
}

std::vector<std::array<double, 2>> footOutline(int samplesPerSide)
{
    const auto halfWidth = [](double y) { return footHalfWidth(y); };
    std::vector<std::array<double, 2>> outline;
    for (int i = 0; i <= samplesPerSide; ++i) { // lateral side, heel to toe
        const double y = 250.0 * i / samplesPerSide;
        outline.push_back({halfWidth(y), y});
    }
    // Leaves out both end points, where the width is 0 and the first loop has already put a point.
    // The outline thus has 2 x samplesPerSide distinct points, counterclockwise, which closedPrism
    // needs for outward walls.
    for (int i = samplesPerSide - 1; i >= 1; --i) { // medial side, toe to heel
        const double y = 250.0 * i / samplesPerSide;
        outline.push_back({-halfWidth(y), y});
    }
    return outline;
}

// The outline must run counterclockwise and not repeat its first point. Walls come from
// stitchRings and each end is a fan round a centre point, so the outline must be wholly visible
// from that centre or the fans fold over. An outline of 100 points with 4 wall rows gives 502
// points and 1000 triangles.
vtkSmartPointer<vtkPolyData> closedPrism(const std::vector<std::array<double, 2>>& outline, double height, int wallRows)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const auto n = static_cast<vtkIdType>(outline.size());
    const int rows = std::max(1, wallRows);
    double cx = 0.0;
    double cy = 0.0;
    for (int r = 0; r <= rows; ++r) {
        for (const auto& p : outline) {
            points->InsertNextPoint(p[0], p[1], height * r / rows);
        }
    }
    for (const auto& p : outline) {
        cx += p[0] / static_cast<double>(n);
        cy += p[1] / static_cast<double>(n);
    }
    // The centres go in after all rings, so that the rings start at id 0 as the stitching below
    // expects.
    const vtkIdType bottomCentre = points->InsertNextPoint(cx, cy, 0.0);
    const vtkIdType topCentre = points->InsertNextPoint(cx, cy, height);
    stitchRings(polys, 0, rows, static_cast<int>(n));
    for (vtkIdType i = 0; i < n; ++i) {
        // Runs the outline backwards so that the bottom faces down, while the top keeps its
        // direction and faces up.
        const vtkIdType bottom[3] = {bottomCentre, (i + 1) % n, i};
        const vtkIdType top[3] = {topCentre, rows * n + i, rows * n + (i + 1) % n};
        polys->InsertNextCell(3, bottom);
        polys->InsertNextCell(3, top);
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

// Appends the second mesh with its ids shifted past the first one's points. Nothing is merged, so
// the two stay separate by id even where they touch.
vtkSmartPointer<vtkPolyData> twoShells(vtkPolyData* first, vtkPolyData* second)
{
    Soup both = soupOf(first);
    const Soup other = soupOf(second);
    const auto shift = static_cast<vtkIdType>(both.points.size());
    both.points.insert(both.points.end(), other.points.begin(), other.points.end());
    for (const Triangle& t : other.triangles) {
        both.triangles.push_back({t[0] + shift, t[1] + shift, t[2] + shift});
    }
    return polyDataOf(both);
}

// Changes the mesh it is given and returns that same mesh. The points object is new, so another
// mesh sharing the old points is not affected.
vtkSmartPointer<vtkPolyData> withPointType(vtkSmartPointer<vtkPolyData> mesh, int type)
{
    auto points = vtkSmartPointer<vtkPoints>::Take(vtkPoints::New(type));
    points->DeepCopy(mesh->GetPoints());
    mesh->SetPoints(points);
    return mesh;
}

vtkSmartPointer<vtkPolyData> millionTriangleScan()
{
    // 501 bands of 1000 segments give 2 x 1000 x 500 = 1,000,000 triangles on 500,002 points. The
    // seed is fixed, so repeated calls build the same scan.
    auto scan = ellipsoid(420.0, 330.0, 300.0, 501, 1000);
    addScanNoise(scan, 0.2, 0.3, 20261217u);
    return scan;
}

// A square centred on the origin and facing +z. Ten cells of spacing 2 reach from -10 to 10 with
// 121 points and 200 triangles.
vtkSmartPointer<vtkPolyData> flatGrid(int cells, double spacing)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    const double half = cells * spacing / 2.0;
    for (int j = 0; j <= cells; ++j) {
        for (int i = 0; i <= cells; ++i) {
            points->InsertNextPoint(i * spacing - half, j * spacing - half, 0.0);
        }
    }
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    auto id = [cells](int i, int j) { return static_cast<vtkIdType>(j * (cells + 1) + i); };
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            const vtkIdType a[3] = {id(i, j), id(i + 1, j), id(i + 1, j + 1)};
            const vtkIdType b[3] = {id(i, j), id(i + 1, j + 1), id(i, j + 1)};
            triangles->InsertNextCell(3, a);
            triangles->InsertNextCell(3, b);
        }
    }
    auto grid = vtkSmartPointer<vtkPolyData>::New();
    grid->SetPoints(points);
    grid->SetPolys(triangles);
    return grid;
}

// A closed plate bent round a line parallel to x at height bendRadius, with its lowest part near z
// = 0. The angle spanDeg goes to each side, so 100 means 200 degrees in all. Faces, long sides and
// ends use the same point ids along their common edges, which is what closes it.
vtkSmartPointer<vtkPolyData> curvedPalmPlate(double length, double bendRadius, double spanDeg, double thickness,
                                             int rows, int segments)
{
    constexpr double kPi = 3.14159265358979323846;
    const double span = spanDeg * kPi / 180.0;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    // Point (i along x, j around, face 0 outer / 1 inner).
    const auto id = [rows, segments](int i, int j, int face) {
        // Matches the order in which the points are inserted below, face by face, then around,
        // then along x; both must change together.
        return static_cast<vtkIdType>(face * (rows + 1) * (segments + 1) + j * (rows + 1) + i);
    };
    const auto angleOf = [&](int j) { return -span + 2.0 * span * j / segments; };
    for (int face = 0; face < 2; ++face) {
        // Half the thickness goes to each side of the bend radius: 40 with thickness 3 gives an
        // outer face at 41.5 and an inner one at 38.5.
        const double r = bendRadius + (face == 0 ? thickness / 2.0 : -thickness / 2.0);
        for (int j = 0; j <= segments; ++j) {
            const double theta = angleOf(j);
            for (int i = 0; i <= rows; ++i) {
                points->InsertNextPoint(-length / 2.0 + length * i / rows, r * std::sin(theta),
                                        bendRadius - r * std::cos(theta));
            }
        }
    }
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    // Adds the quad a b c d split in two, turned so that its normal points along `outward`.
    const auto addQuad = [&](vtkIdType a, vtkIdType b, vtkIdType c, vtkIdType d, const Point& outward) {
        Point pa, pb, pc;
        points->GetPoint(a, pa.data());
        points->GetPoint(b, pb.data());
        points->GetPoint(c, pc.data());
        const Point u{pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
        const Point v{pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
        const Point n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        // Only the normal of a, b, c is tested, and both halves are turned together, so the quad
        // should be nearly flat and the direction given need only be roughly right. Callers can
        // then list corners without minding the winding.
        const bool turn = n[0] * outward[0] + n[1] * outward[1] + n[2] * outward[2] < 0.0;
        const vtkIdType first[3] = {a, turn ? c : b, turn ? b : c};
        const vtkIdType second[3] = {a, turn ? d : c, turn ? c : d};
        triangles->InsertNextCell(3, first);
        triangles->InsertNextCell(3, second);
    };
    const auto radial = [&](double theta, double sign) {
        return Point{0.0, sign * std::sin(theta), -sign * std::cos(theta)};
    };
    for (int face = 0; face < 2; ++face) {
        for (int j = 0; j < segments; ++j) {
            // Taken at the middle of the strip: away from the bend's axis for the outer face,
            // towards it for the inner one.
            const Point outward = radial((angleOf(j) + angleOf(j + 1)) / 2.0, face == 0 ? 1.0 : -1.0);
            for (int i = 0; i < rows; ++i) {
                addQuad(id(i, j, face), id(i + 1, j, face), id(i + 1, j + 1, face), id(i, j + 1, face), outward);
            }
        }
    }
    for (int i = 0; i < rows; ++i) {
        for (int side = 0; side < 2; ++side) {
            const int j = side == 0 ? 0 : segments;
            const double theta = angleOf(j);
            const double sign = side == 0 ? -1.0 : 1.0;
            // Follows the bend past its end: the direction of growing angle at the last column and
            // the opposite one at the first.
            const Point outward{0.0, sign * std::cos(theta), sign * std::sin(theta)};
            addQuad(id(i, j, 0), id(i + 1, j, 0), id(i + 1, j, 1), id(i, j, 1), outward);
        }
    }
    for (int j = 0; j < segments; ++j) {
        for (int end = 0; end < 2; ++end) {
            const int i = end == 0 ? 0 : rows;
            const Point outward{end == 0 ? -1.0 : 1.0, 0.0, 0.0};
            addQuad(id(i, j, 0), id(i, j + 1, 0), id(i, j + 1, 1), id(i, j, 1), outward);
        }
    }
    auto plate = vtkSmartPointer<vtkPolyData>::New();
    plate->SetPoints(points);
    plate->SetPolys(triangles);
    return plate;
}

namespace {

// A small loose shell as scanners leave beside the scan: a coarse sphere about centre.
vtkSmartPointer<vtkPolyData> pebbleAt(double radius, const std::array<double, 3>& centre)
{
    vtkSmartPointer<vtkPolyData> pebble = sphere(radius, 8, 16);
    for (vtkIdType i = 0; i < pebble->GetNumberOfPoints(); ++i) {
        double p[3];
        pebble->GetPoint(i, p);
        pebble->GetPoints()->SetPoint(i, p[0] + centre[0], p[1] + centre[1], p[2] + centre[2]);
    }
    return pebble;
}

} // namespace

// Slivers and needles come first, then holes, then noise, so that the sideways noise is limited by
// the short edges the earlier steps made. Each step has its own seed. The number of holes actually
// made is not passed on, and a coarse plate may get fewer than 100.
vtkSmartPointer<vtkPolyData> scanLikePalmPlate(int rows, int segments, std::uint32_t seed)
{
    vtkSmartPointer<vtkPolyData> plate = curvedPalmPlate(160.0, 40.0, 100.0, 3.0, rows, segments);
    plate = withSliversAndNeedles(plate, 20, seed);
    HoleLayout holes;
    holes.holeCount = 100;
    holes.ringSteps = 1;
    plate = punchHoles(plate, holes, seed + 1).mesh;
    addScanNoise(plate, 0.1, 0.1, seed + 2);
    // The pebble is added last and so gets neither holes nor noise. It reaches at most 16 from the
    // bend's axis at z = 40, well inside the inner face at 38.5, so the shells do not touch.
    return twoShells(plate, pebbleAt(6.0, {0.0, 0.0, 30.0}));
}

vtkSmartPointer<vtkPolyData> scanLikeForearmAndHand(int rings, int segments, std::uint32_t seed)
{
    // Eases from one value to the other with zero slope at both ends, so the joined stretches show
    // no crease, and holds the end values outside the range. At z = 140, t = 0.5 gives a half
    // width of 28.5, midway between 30 and 27.
    const auto blend = [](double z, double z0, double z1, double from, double to) {
        const double t = std::clamp((z - z0) / (z1 - z0), 0.0, 1.0);
        return from + (to - from) * t * t * (3.0 - 2.0 * t);
    };
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (int ring = 0; ring <= rings; ++ring) {
        const double z = 260.0 * ring / rings;
        // Both branches give 27 at z = 160, and those for b both give 19, so the narrowest place
        // has no step. Beyond it the section gets wider in x and flatter in y.
        const double a = z < 160.0 ? blend(z, 120.0, 160.0, 30.0, 27.0) : blend(z, 160.0, 190.0, 27.0, 42.0);
        const double b = z < 160.0 ? blend(z, 120.0, 160.0, 26.0, 19.0) : blend(z, 160.0, 190.0, 19.0, 13.0);
        for (int s = 0; s < segments; ++s) {
            const double azimuth = 2.0 * M_PI * s / segments;
            points->InsertNextPoint(a * std::cos(azimuth), b * std::sin(azimuth), z);
        }
    }
    vtkSmartPointer<vtkPolyData> arm = stitchedTube(points, segments);
    HoleLayout holes;
    holes.holeCount = 12;
    holes.ringSteps = 2;
    arm = punchHoles(arm, holes, seed).mesh;
    addScanNoise(arm, 0.2, 0.25, seed + 1);
    // At x = 70 with radius 5 the pebble starts at 65, clear of the arm, whose widest half width
    // is 42 before noise.
    return twoShells(arm, pebbleAt(5.0, {70.0, 0.0, 100.0}));
}

// Adds the signed volumes of tetrahedra from the origin to each triangle, splitting larger
// polygons into fans. The sum is the volume only for a closed, consistently wound mesh; it is
// positive when normals point outwards and negative when they point inwards. The triangle (1, 0,
// 0), (0, 1, 0), (0, 0, 1) adds 1/6.
double enclosedVolume(vtkPolyData* mesh)
{
    double volume = 0.0;
    vtkNew<vtkIdList> ids;
    vtkCellArray* polys = mesh->GetPolys();
    for (polys->InitTraversal(); polys->GetNextCell(ids);) {
        for (vtkIdType k = 1; k + 1 < ids->GetNumberOfIds(); ++k) {
            double a[3], b[3], c[3];
            mesh->GetPoint(ids->GetId(0), a);
            mesh->GetPoint(ids->GetId(k), b);
            mesh->GetPoint(ids->GetId(k + 1), c);
            volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                       a[2] * (b[0] * c[1] - b[1] * c[0])) /
                      6.0;
        }
    }
    return volume;
}

namespace {

// Calls f(edge key, number of triangles using the edge) once per edge of the soup.
template <typename F> void forEachEdge(const Soup& soup, F&& f)
{
    // Sorted edge keys, one per triangle side: a run of equal keys is one edge and its length
    // the number of triangles using it (a map of face lists costs seconds on a 2M-triangle shell).
    std::vector<std::uint64_t> keys;
    keys.reserve(3 * soup.triangles.size());
    for (const Triangle& t : soup.triangles) {
        for (int e = 0; e < 3; ++e) {
            keys.push_back(edgeKey(t[e], t[(e + 1) % 3]));
        }
    }
    std::sort(keys.begin(), keys.end());
    // Each pass handles one run and jumps to its end. Two triangles sharing an edge give six keys
    // in five runs, one of them of length 2.
    for (std::size_t run = 0; run < keys.size();) {
        std::size_t end = run + 1;
        while (end < keys.size() && keys[end] == keys[run]) {
            ++end;
        }
        f(keys[run], end - run);
        run = end;
    }
}

} // namespace

// Sorts edges by how many triangles use them; cells that are not triangles are not seen. A closed
// clean surface has only manifold edges, while squareStrip(1) gives four boundary edges and one
// manifold.
EdgeCounts countEdges(vtkPolyData* mesh)
{
    EdgeCounts counts;
    forEachEdge(soupOf(mesh), [&counts](std::uint64_t, std::size_t uses) {
        if (uses == 1) {
            ++counts.boundary;
        } else if (uses == 2) {
            ++counts.manifold;
        } else {
            ++counts.nonManifold;
        }
    });
    return counts;
}

std::vector<std::array<double, 3>> boundaryPoints(vtkPolyData* mesh)
{
    const Soup soup = soupOf(mesh);
    // One flag per point, so a point on several rim edges is returned once, and the result follows
    // point order and not the course of the rim.
    std::vector<char> onRim(soup.points.size(), 0);
    forEachEdge(soup, [&onRim](std::uint64_t key, std::size_t uses) {
        if (uses == 1) {
            onRim[key >> 32] = 1;
            onRim[key & 0xffffffffu] = 1;
        }
    });
    std::vector<std::array<double, 3>> out;
    for (std::size_t i = 0; i < onRim.size(); ++i) {
        if (onRim[i]) {
            out.push_back({soup.points[i][0], soup.points[i][1], soup.points[i][2]});
        }
    }
    return out;
}

// Points minus edges plus faces, with cells of any size and without points no cell uses. The
// sphere with 8 rings and 16 segments gives 114 - 336 + 224 = 2, an open tube gives 0, and each
// plain hole cut into a surface takes off one.
std::int64_t eulerCharacteristic(vtkPolyData* mesh)
{
    std::vector<vtkIdType> used;
    std::vector<std::uint64_t> edges;
    std::int64_t faces = 0;
    auto cells = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCurrentCell(size, ids);
        for (vtkIdType k = 0; k < size; ++k) {
            used.push_back(ids[k]);
            edges.push_back(edgeKey(ids[k], ids[(k + 1) % size]));
        }
        ++faces;
    }
    // Sorts the list in place and counts its different values. What is left in the list afterwards
    // is of no further use, so each list can be counted only once.
    const auto distinct = [](auto& values) {
        std::sort(values.begin(), values.end());
        return static_cast<std::int64_t>(std::unique(values.begin(), values.end()) - values.begin());
    };
    return distinct(used) - distinct(edges) + faces;
}

std::int64_t countPinchVertices(vtkPolyData* mesh)
{
    const Soup soup = soupOf(mesh);
    std::vector<int> boundaryEdges(soup.points.size(), 0);
    for (const auto& [key, list] : edgeFaces(soup)) {
        if (list.size() == 1) {
            ++boundaryEdges[key >> 32];
            ++boundaryEdges[key & 0xffffffffu];
        }
    }
    // An ordinary rim passes through a point with two boundary edges. Two rims meeting there give
    // four, so more than two marks a pinch.
    return std::count_if(boundaryEdges.begin(), boundaryEdges.end(), [](int count) { return count > 2; });
}

// Joins points that share a triangle side into sets and counts the sets. Shells that meet in a
// single shared point count as one, while shells that only lie on top of each other count
// separately.
int countShells(vtkPolyData* mesh)
{
    const Soup soup = soupOf(mesh);
    std::vector<vtkIdType> parent(soup.points.size());
    std::iota(parent.begin(), parent.end(), vtkIdType{0});
    auto find = [&](vtkIdType x) {
        while (parent[x] != x) {
            // Shortens the path while walking it: in the chain 0 to 1 to 2, looking up 0 makes it
            // point straight at 2, which keeps later lookups short on large meshes.
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    };
    std::vector<char> used(soup.points.size(), 0);
    for (const Triangle& t : soup.triangles) {
        for (int e = 0; e < 3; ++e) {
            used[t[e]] = 1;
            // When both ends are already in one set, this makes the root its own parent again,
            // which changes nothing.
            parent[find(t[e])] = find(t[(e + 1) % 3]);
        }
    }
    int shells = 0;
    for (std::size_t i = 0; i < soup.points.size(); ++i) {
        // Each set has one root, so counting roots counts shells. A point without triangles is its
        // own root as well and must be kept out by the used flag.
        if (used[i] && find(static_cast<vtkIdType>(i)) == static_cast<vtkIdType>(i)) {
            ++shells;
        }
    }
    return shells;
}

} // namespace corpus

} // namespace fendral
