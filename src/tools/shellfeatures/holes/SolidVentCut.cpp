#include "tools/shellfeatures/holes/SolidVentCut.h"

#include "core/geometry/Vec3.h"
#include "tools/splint/ThroughWall.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCellLocator.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_set>

namespace fendral::tools::shellfeatures {

namespace {

using core::Vec3;

constexpr double kOutwardCosine = 0.5;
// How far the facet normals are averaged before the outward test: a scan's noise tilts single
// facets of 1 mm by tens of degrees, which would leave holes in the skin all over (open edges
// the vents keep away from). Each round of averaging reaches about one mean edge further, so
// a coarse shell gets fewer rounds and its rim band never mixes with the skin.
constexpr double kSkinNormalReachMm = 4.0;
constexpr int kSkinNormalMostRounds = 4;
constexpr int kAttempts = 3;

// The unit vector along a, +z for a zero vector (an opening's axis, as the cut reads it).
Vec3 axisOf(const double normal[3])
{
    const Vec3 n = core::normalized({normal[0], normal[1], normal[2]});
    return core::length(n) > 0.0 ? n : Vec3{0.0, 0.0, 1.0};
}

Vec3 pointOf(vtkPoints* points, vtkIdType id)
{
    Vec3 p;
    points->GetPoint(id, p.data());
    return p;
}

std::uint64_t edgeKey(vtkIdType from, vtkIdType to)
{
    return (static_cast<std::uint64_t>(from) << 32) | static_cast<std::uint64_t>(to);
}

bool stopped(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

// Every this many triangles the long passes over the cut look at the cancel flag.
constexpr std::size_t kCancelStride = 8192;

struct Triangles {
    std::vector<std::array<vtkIdType, 3>> list;
    bool onlyTriangles = true;
};

Triangles trianglesOf(vtkPolyData* mesh)
{
    Triangles t;
    vtkCellArray* polys = mesh->GetPolys();
    t.list.reserve(static_cast<std::size_t>(polys->GetNumberOfCells()));
    vtkNew<vtkIdList> ids;
    for (polys->InitTraversal(); polys->GetNextCell(ids);) {
        if (ids->GetNumberOfIds() != 3) {
            t.onlyTriangles = false;
            continue;
        }
        t.list.push_back({ids->GetId(0), ids->GetId(1), ids->GetId(2)});
    }
    return t;
}

// A rim of the cut: its points in the direction the skin's triangles run along it.
struct Rim {
    std::vector<vtkIdType> points;
    Vec3 centroid{};
};

// Every directed edge of the triangles, by the point it starts from: the edges from point a run
// to to[first[a]] .. to[first[a + 1] - 1]. Built in linear passes that look at cancel every few
// thousand triangles (a sort of them, on a cut helmet of tens of millions of edges, took a
// second and more between two looks, and a hash map of them seconds to fill and to free).
struct DirectedEdges {
    std::vector<std::size_t> first;
    std::vector<std::uint32_t> to;

    std::size_t pointCount() const { return first.empty() ? 0 : first.size() - 1; }
    bool has(vtkIdType from, vtkIdType toPoint) const
    {
        if (from < 0 || static_cast<std::size_t>(from) >= pointCount()) {
            return false;
        }
        const auto begin = to.begin() + static_cast<std::ptrdiff_t>(first[static_cast<std::size_t>(from)]);
        const auto end = to.begin() + static_cast<std::ptrdiff_t>(first[static_cast<std::size_t>(from) + 1]);
        return std::find(begin, end, static_cast<std::uint32_t>(toPoint)) != end;
    }
};

// False when an edge is run twice in one direction, with refuseRepeatedCorners when a triangle
// repeats a corner, and once cancel (may be null) is set.
bool directedEdgesOf(const std::vector<std::array<vtkIdType, 3>>& triangles, bool refuseRepeatedCorners,
                     DirectedEdges& edges, const std::atomic<bool>* cancel)
{
    vtkIdType largest = -1;
    for (std::size_t n = 0; n < triangles.size(); ++n) {
        if (n % kCancelStride == 0 && stopped(cancel)) {
            return false;
        }
        for (int k = 0; k < 3; ++k) {
            if (refuseRepeatedCorners && triangles[n][k] == triangles[n][(k + 1) % 3]) {
                return false;
            }
            largest = std::max(largest, triangles[n][k]);
        }
    }
    edges.first.assign(static_cast<std::size_t>(largest + 2), 0);
    for (const auto& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            ++edges.first[static_cast<std::size_t>(t[k]) + 1];
        }
    }
    for (std::size_t p = 1; p < edges.first.size(); ++p) {
        edges.first[p] += edges.first[p - 1];
    }
    if (stopped(cancel)) {
        return false;
    }
    edges.to.assign(3 * triangles.size(), 0);
    std::vector<std::size_t> filled(edges.first.begin(), edges.first.end() - 1);
    for (std::size_t n = 0; n < triangles.size(); ++n) {
        if (n % kCancelStride == 0 && stopped(cancel)) {
            return false;
        }
        const auto& t = triangles[n];
        for (int k = 0; k < 3; ++k) {
            edges.to[filled[static_cast<std::size_t>(t[k])]++] = static_cast<std::uint32_t>(t[(k + 1) % 3]);
        }
    }
    filled.clear();
    filled.shrink_to_fit();
    for (std::size_t p = 0; p < edges.pointCount(); ++p) {
        if (p % kCancelStride == 0 && stopped(cancel)) {
            return false;
        }
        const auto begin = edges.to.begin() + static_cast<std::ptrdiff_t>(edges.first[p]);
        const auto end = edges.to.begin() + static_cast<std::ptrdiff_t>(edges.first[p + 1]);
        std::sort(begin, end);
        if (std::adjacent_find(begin, end) != end) {
            return false;
        }
    }
    return !stopped(cancel);
}

vtkIdType edgeFrom(std::uint64_t key)
{
    return static_cast<vtkIdType>(key >> 32);
}

vtkIdType edgeTo(std::uint64_t key)
{
    return static_cast<vtkIdType>(key & 0xffffffffu);
}

// The rims of a triangle mesh, each a closed chain of edges that one triangle uses; false when
// an edge is used twice in one direction or a point starts two rim edges (a pinch), where the
// rims cannot be told apart, and once cancel (may be null) is set.
bool rimsOf(const std::vector<std::array<vtkIdType, 3>>& triangles, vtkPoints* points, std::vector<Rim>& rims,
            const std::atomic<bool>* cancel)
{
    DirectedEdges directed;
    if (!directedEdgesOf(triangles, false, directed, cancel)) {
        return false;
    }
    // Rim edges, by their first point.
    std::vector<std::uint64_t> next;
    for (std::size_t from = 0; from < directed.pointCount(); ++from) {
        if (from % kCancelStride == 0 && stopped(cancel)) {
            return false;
        }
        for (std::size_t e = directed.first[from]; e < directed.first[from + 1]; ++e) {
            if (!directed.has(directed.to[e], static_cast<vtkIdType>(from))) {
                next.push_back(edgeKey(static_cast<vtkIdType>(from), directed.to[e]));
            }
        }
    }
    for (std::size_t i = 1; i < next.size(); ++i) {
        if (edgeFrom(next[i]) == edgeFrom(next[i - 1])) {
            return false;
        }
    }
    const auto stepFrom = [&next](vtkIdType at) {
        const auto step = std::lower_bound(next.begin(), next.end(), edgeKey(at, 0));
        return step != next.end() && edgeFrom(*step) == at ? edgeTo(*step) : vtkIdType{-1};
    };
    std::unordered_set<vtkIdType> walked;
    for (const std::uint64_t first : next) {
        const vtkIdType start = edgeFrom(first);
        if (walked.count(start) != 0) {
            continue;
        }
        Rim rim;
        vtkIdType at = start;
        while (walked.insert(at).second) {
            rim.points.push_back(at);
            at = stepFrom(at);
            if (at < 0) {
                return false;
            }
        }
        if (at != start) {
            return false;
        }
        Vec3 sum{0.0, 0.0, 0.0};
        for (vtkIdType id : rim.points) {
            sum = sum + pointOf(points, id);
        }
        rim.centroid = sum * (1.0 / static_cast<double>(rim.points.size()));
        rims.push_back(std::move(rim));
    }
    return true;
}

// Twice the signed area of the rim seen along the axis (positive: counter-clockwise).
double turning(const Rim& rim, vtkPoints* points, const Vec3& axis)
{
    Vec3 sum{0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < rim.points.size(); ++i) {
        const Vec3 a = pointOf(points, rim.points[i]) - rim.centroid;
        const Vec3 b = pointOf(points, rim.points[(i + 1) % rim.points.size()]) - rim.centroid;
        sum = sum + core::cross(a, b);
    }
    return core::dot(sum, axis);
}

// The angle each rim point has turned about the axis since the rim's first point, unwrapped,
// counted from the angle of `from` (a point near the first).
std::vector<double> turnedAngles(const std::vector<vtkIdType>& rim, vtkPoints* points, const Vec3& centre,
                                 const Vec3& axis, const Vec3& from)
{
    const Vec3 u = core::normalized(std::abs(axis[0]) < 0.9 ? core::cross(axis, Vec3{1.0, 0.0, 0.0})
                                                            : core::cross(axis, Vec3{0.0, 1.0, 0.0}));
    const Vec3 v = core::cross(axis, u);
    const auto angleOf = [&](const Vec3& p) {
        const Vec3 d = p - centre;
        return std::atan2(core::dot(d, v), core::dot(d, u));
    };
    std::vector<double> turned(rim.size() + 1);
    double last = angleOf(from);
    double sum = 0.0;
    for (std::size_t k = 0; k <= rim.size(); ++k) {
        const double now = angleOf(pointOf(points, rim[k % rim.size()]));
        sum += std::remainder(now - last, 2.0 * M_PI);
        last = now;
        turned[k] = sum;
    }
    return turned;
}

// The tube from rim p to rim q, both listed in the same turning sense about the axis, the tube's
// triangles running along p forwards and along q backwards; q's walk starts at its point nearest
// p's first, and each step advances the rim whose next point has turned less about the axis, so
// the two walks keep abreast round the vent. (Choosing the shorter diagonal instead let one walk
// run ahead where a scan's noise puts a rim's points unevenly, and the tube crossed itself.)
void zip(const std::vector<vtkIdType>& p, std::vector<vtkIdType> q, vtkPoints* points, const Vec3& axisIn,
         std::vector<std::array<vtkIdType, 3>>& out)
{
    const Vec3 p0 = pointOf(points, p.front());
    std::size_t nearest = 0;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t j = 0; j < q.size(); ++j) {
        const double d = core::distance(pointOf(points, q[j]), p0);
        if (d < best) {
            best = d;
            nearest = j;
        }
    }
    std::rotate(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(nearest), q.end());
    const std::size_t n = p.size();
    const std::size_t m = q.size();
    const auto at = [](const std::vector<vtkIdType>& loop, std::size_t i) { return loop[i % loop.size()]; };
    Vec3 centre{0.0, 0.0, 0.0};
    for (const vtkIdType id : p) {
        centre = centre + pointOf(points, id) * (0.5 / static_cast<double>(n));
    }
    for (const vtkIdType id : q) {
        centre = centre + pointOf(points, id) * (0.5 / static_cast<double>(m));
    }
    std::vector<double> turnedP = turnedAngles(p, points, centre, axisIn, p0);
    std::vector<double> turnedQ = turnedAngles(q, points, centre, axisIn, p0);
    if (turnedP.back() < 0.0) {
        for (double& a : turnedP) {
            a = -a;
        }
        for (double& a : turnedQ) {
            a = -a;
        }
    }
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n || j < m) {
        const bool advanceP = j == m || (i < n && turnedP[i + 1] <= turnedQ[j + 1]);
        if (advanceP) {
            out.push_back({at(p, i), at(p, i + 1), at(q, j)});
            ++i;
        } else {
            out.push_back({at(p, i), at(q, j + 1), at(q, j)});
            ++j;
        }
    }
}

// True when every edge is used by exactly two triangles, once in each direction; false as well
// once cancel (may be null) is set.
bool closedAndWound(const std::vector<std::array<vtkIdType, 3>>& triangles, const std::atomic<bool>* cancel)
{
    DirectedEdges directed;
    if (!directedEdgesOf(triangles, true, directed, cancel)) {
        return false;
    }
    for (std::size_t from = 0; from < directed.pointCount(); ++from) {
        if (from % kCancelStride == 0 && stopped(cancel)) {
            return false;
        }
        for (std::size_t e = directed.first[from]; e < directed.first[from + 1]; ++e) {
            if (!directed.has(directed.to[e], static_cast<vtkIdType>(from))) {
                return false;
            }
        }
    }
    return true;
}

struct Attempt {
    vtkSmartPointer<vtkPolyData> solid;
    std::vector<bool> failed; // per opening
    bool cancelled = false;
    bool broken = false; // a rim no vent explains: the shell was not closed there
};

Attempt cutAndJoin(vtkPolyData* shell, const std::vector<PatternPoint>& openings, double radius, double edgeLength,
                   PatternShape shape, const std::function<void(int)>& progress, const std::atomic<bool>* cancel)
{
    Attempt attempt;
    attempt.failed.assign(openings.size(), false);
    vtkSmartPointer<vtkPolyData> source = shell;
    const vtkSmartPointer<vtkPolyData> cut =
        PatternCuttingService::cut(source, openings, radius, radius, edgeLength, shape, progress, cancel);
    if (!cut || (cancel && cancel->load())) {
        attempt.cancelled = true;
        return attempt;
    }
    vtkPoints* points = cut->GetPoints();
    Triangles triangles = trianglesOf(cut);
    std::vector<Rim> rims;
    if (!points || !triangles.onlyTriangles || !rimsOf(triangles.list, points, rims, cancel)) {
        attempt.cancelled = stopped(cancel);
        attempt.broken = !attempt.cancelled;
        return attempt;
    }
    // Each rim belongs to the vent whose axis passes closest to its centre.
    std::vector<std::vector<std::size_t>> rimsOfVent(openings.size());
    for (std::size_t r = 0; r < rims.size(); ++r) {
        std::size_t owner = openings.size();
        double closest = std::numeric_limits<double>::infinity();
        for (std::size_t o = 0; o < openings.size(); ++o) {
            const PatternPoint& vent = openings[o];
            const Vec3 axis = axisOf(vent.normal);
            const Vec3 offset = rims[r].centroid - Vec3{vent.position[0], vent.position[1], vent.position[2]};
            const double along = core::dot(offset, axis);
            const double off = core::length(offset - along * axis);
            const double reach = vent.radius > 0.0 ? vent.radius : radius;
            if (off < reach && std::abs(along) <= vent.halfDepth + reach && off < closest) {
                closest = off;
                owner = o;
            }
        }
        if (owner == openings.size()) {
            attempt.broken = true;
            return attempt;
        }
        rimsOfVent[owner].push_back(r);
    }
    std::vector<std::array<vtkIdType, 3>> tubes;
    for (std::size_t o = 0; o < openings.size(); ++o) {
        if (rimsOfVent[o].size() != 2) {
            attempt.failed[o] = true;
            continue;
        }
        const Vec3 axis = axisOf(openings[o].normal);
        Rim first = rims[rimsOfVent[o][0]];
        const Rim& second = rims[rimsOfVent[o][1]];
        // The two skins run their rims in opposite senses; the first rim, walked backwards,
        // then turns with the second one.
        std::reverse(first.points.begin(), first.points.end());
        if ((turning(first, points, axis) > 0.0) != (turning(second, points, axis) > 0.0)) {
            attempt.failed[o] = true;
            continue;
        }
        zip(first.points, second.points, points, axis, tubes);
    }
    if (std::find(attempt.failed.begin(), attempt.failed.end(), true) != attempt.failed.end()) {
        return attempt;
    }
    triangles.list.insert(triangles.list.end(), tubes.begin(), tubes.end());
    if (!closedAndWound(triangles.list, cancel)) {
        attempt.cancelled = stopped(cancel);
        attempt.broken = !attempt.cancelled;
        return attempt;
    }
    vtkNew<vtkCellArray> polys;
    polys->AllocateExact(static_cast<vtkIdType>(triangles.list.size()),
                         3 * static_cast<vtkIdType>(triangles.list.size()));
    for (const auto& t : triangles.list) {
        polys->InsertNextCell(3, t.data());
    }
    attempt.solid = vtkSmartPointer<vtkPolyData>::New();
    attempt.solid->SetPoints(points);
    attempt.solid->SetPolys(polys);
    return attempt;
}

// The cells' normals, each averaged with its neighbours' (through shared points, weighted by
// area) once per mean edge within kSkinNormalReachMm, at most kSkinNormalMostRounds times.
std::vector<Vec3> smoothedCellNormals(vtkPolyData* shell, vtkDataArray* normals)
{
    const vtkIdType cellCount = shell->GetNumberOfCells();
    std::vector<Vec3> cellNormal(static_cast<std::size_t>(cellCount), Vec3{0.0, 0.0, 0.0});
    std::vector<double> area(static_cast<std::size_t>(cellCount), 0.0);
    vtkNew<vtkIdList> ids;
    double edgeSum = 0.0;
    vtkIdType edgeCount = 0;
    for (vtkIdType c = 0; c < cellCount; ++c) {
        shell->GetCellPoints(c, ids);
        if (ids->GetNumberOfIds() < 3) {
            continue;
        }
        Vec3 normal;
        normals->GetTuple(c, normal.data());
        cellNormal[static_cast<std::size_t>(c)] = core::normalized(normal);
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            edgeSum += core::distance(pointOf(shell->GetPoints(), ids->GetId(k)),
                                      pointOf(shell->GetPoints(), ids->GetId((k + 1) % ids->GetNumberOfIds())));
            ++edgeCount;
        }
        const Vec3 a = pointOf(shell->GetPoints(), ids->GetId(0));
        for (vtkIdType k = 1; k + 1 < ids->GetNumberOfIds(); ++k) {
            const Vec3 b = pointOf(shell->GetPoints(), ids->GetId(k));
            const Vec3 d = pointOf(shell->GetPoints(), ids->GetId(k + 1));
            area[static_cast<std::size_t>(c)] += 0.5 * core::length(core::cross(b - a, d - a));
        }
    }
    const double meanEdge = edgeCount > 0 ? edgeSum / static_cast<double>(edgeCount) : 0.0;
    const int rounds =
        meanEdge > 0.0 ? std::min(kSkinNormalMostRounds, static_cast<int>(kSkinNormalReachMm / meanEdge)) : 0;
    std::vector<Vec3> atPoint(static_cast<std::size_t>(shell->GetNumberOfPoints()));
    for (int round = 0; round < rounds; ++round) {
        std::fill(atPoint.begin(), atPoint.end(), Vec3{0.0, 0.0, 0.0});
        for (vtkIdType c = 0; c < cellCount; ++c) {
            shell->GetCellPoints(c, ids);
            const Vec3 weighted = cellNormal[static_cast<std::size_t>(c)] * area[static_cast<std::size_t>(c)];
            for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
                Vec3& sum = atPoint[static_cast<std::size_t>(ids->GetId(k))];
                sum = sum + weighted;
            }
        }
        for (vtkIdType c = 0; c < cellCount; ++c) {
            shell->GetCellPoints(c, ids);
            if (ids->GetNumberOfIds() < 3) {
                continue;
            }
            Vec3 sum{0.0, 0.0, 0.0};
            for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
                sum = sum + atPoint[static_cast<std::size_t>(ids->GetId(k))];
            }
            cellNormal[static_cast<std::size_t>(c)] = core::normalized(sum);
        }
    }
    return cellNormal;
}

} // namespace

vtkSmartPointer<vtkPolyData> outwardSkinOf(vtkPolyData* shell)
{
    vtkDataArray* normals = shell ? shell->GetCellData()->GetNormals() : nullptr;
    if (!normals || shell->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    Vec3 centre{0.0, 0.0, 0.0};
    for (vtkIdType i = 0; i < shell->GetNumberOfPoints(); ++i) {
        centre = centre + pointOf(shell->GetPoints(), i);
    }
    centre = centre * (1.0 / static_cast<double>(shell->GetNumberOfPoints()));

    vtkNew<vtkCellArray> kept;
    vtkSmartPointer<vtkDataArray> keptNormals;
    keptNormals.TakeReference(normals->NewInstance());
    keptNormals->SetNumberOfComponents(3);
    keptNormals->SetName(normals->GetName());
    const std::vector<Vec3> smoothed = smoothedCellNormals(shell, normals);
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < shell->GetNumberOfCells(); ++c) {
        shell->GetCellPoints(c, ids);
        if (ids->GetNumberOfIds() < 3) {
            continue;
        }
        Vec3 middle{0.0, 0.0, 0.0};
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            middle = middle + pointOf(shell->GetPoints(), ids->GetId(k));
        }
        middle = middle * (1.0 / static_cast<double>(ids->GetNumberOfIds()));
        // The vents' axes come from these normals: the averaged one is square to the wall
        // where a single noisy facet is not.
        const Vec3& normal = smoothed[static_cast<std::size_t>(c)];
        if (core::dot(normal, core::normalized(middle - centre)) > kOutwardCosine) {
            kept->InsertNextCell(ids);
            keptNormals->InsertNextTuple(normal.data());
        }
    }
    auto skin = vtkSmartPointer<vtkPolyData>::New();
    skin->SetPoints(shell->GetPoints());
    skin->SetPolys(kept);
    skin->GetCellData()->SetNormals(keptNormals);
    skin->GetPointData()->SetNormals(shell->GetPointData()->GetNormals());
    return skin;
}

VentSkinLocator::VentSkinLocator(vtkPolyData* skin)
{
    if (!skin || skin->GetNumberOfCells() == 0 || !skin->GetPoints()) {
        return;
    }
    // The skin shares its points with the shell (and so with the mesh on screen): the copy keeps
    // the locator's answers, and a query on another thread, away from any edit of the shell.
    vtkNew<vtkPoints> points;
    points->DeepCopy(skin->GetPoints());
    vtkNew<vtkCellArray> polys;
    polys->DeepCopy(skin->GetPolys());
    skin_ = vtkSmartPointer<vtkPolyData>::New();
    skin_->SetPoints(points);
    skin_->SetPolys(polys);
    locator_ = vtkSmartPointer<vtkCellLocator>::New();
    locator_->SetDataSet(skin_);
    locator_->BuildLocator();
}

VentSkinLocator::~VentSkinLocator() = default;

bool VentSkinLocator::meets(const double from[3], const double to[3]) const
{
    if (!locator_) {
        return false;
    }
    double t = 0.0;
    double x[3];
    double pcoords[3];
    int subId = 0;
    vtkIdType cellId = -1;
    const std::lock_guard<std::mutex> turn(queries_);
    return locator_->IntersectWithLine(from, to, 0.0, t, x, pcoords, subId, cellId) != 0;
}

std::vector<PatternPoint> ventsClearOfTheirSkin(vtkPolyData* skin, std::vector<PatternPoint> vents,
                                                double thickestWallMm)
{
    if (!skin || skin->GetNumberOfCells() == 0 || vents.empty()) {
        return vents;
    }
    return ventsClearOfTheirSkin(VentSkinLocator(skin), std::move(vents), thickestWallMm);
}

std::vector<PatternPoint> ventsClearOfTheirSkin(const VentSkinLocator& skin, std::vector<PatternPoint> vents,
                                                double thickestWallMm)
{
    // The vent's own facet lies at the start; a sheet nearer than this is that facet's edge.
    constexpr double kOwnFacetMm = 0.01;
    vents.erase(std::remove_if(vents.begin(), vents.end(),
                               [&](const PatternPoint& vent) {
                                   const Vec3 axis = axisOf(vent.normal);
                                   const Vec3 at{vent.position[0], vent.position[1], vent.position[2]};
                                   const Vec3 start = at - kOwnFacetMm * axis;
                                   const Vec3 end = at - thickestWallMm * axis;
                                   return skin.meets(start.data(), end.data());
                               }),
                vents.end());
    return vents;
}

SolidVentCut cutVentsThroughSolid(vtkPolyData* shell, std::vector<PatternPoint> openings, double radiusMm,
                                  double edgeLengthMm, PatternShape shape, double thickestWallMm,
                                  const std::function<void(int)>& progress, const std::atomic<bool>* cancel)
{
    SolidVentCut result;
    if (!shell || shell->GetNumberOfCells() == 0 || openings.empty()) {
        return result;
    }
    const std::size_t asked = openings.size();
    for (PatternPoint& vent : openings) {
        vent.halfDepth = 0.0;
    }
    const double clearance = std::max(0.5, 0.25 * radiusMm);
    openings = splint::throughWallOpenings(shell, std::move(openings), thickestWallMm, clearance);
    openings.erase(std::remove_if(openings.begin(), openings.end(),
                                  [](const PatternPoint& vent) { return !(vent.halfDepth > 0.0); }),
                   openings.end());
    for (int round = 0; round < kAttempts && !openings.empty(); ++round) {
        if (stopped(cancel)) {
            return result;
        }
        const auto report = [&progress, round](int percent) {
            if (progress) {
                progress(std::min(100, (round * 100 + percent) / kAttempts));
            }
        };
        Attempt attempt = cutAndJoin(shell, openings, radiusMm, edgeLengthMm, shape, report, cancel);
        if (attempt.cancelled || attempt.broken) {
            return result;
        }
        if (attempt.solid) {
            result.solid = attempt.solid;
            result.ventsCut = static_cast<int>(openings.size());
            result.vents = openings;
            result.ventsLeftOut = static_cast<int>(asked - openings.size());
            if (progress) {
                progress(100);
            }
            return result;
        }
        std::vector<PatternPoint> kept;
        for (std::size_t o = 0; o < openings.size(); ++o) {
            if (!attempt.failed[o]) {
                kept.push_back(openings[o]);
            }
        }
        openings = std::move(kept);
    }
    return result;
}

} // namespace fendral::tools::shellfeatures
