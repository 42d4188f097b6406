#include "mesh/repair/SelfIntersectionRepair.h"

#include "mesh/boolean/SurfaceMeshPolyData.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/bbox.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/repair_self_intersections.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace fendral::mesh {

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using Surface = CGAL::Surface_mesh<Point>;
using Face = Surface::Face_index;
namespace PMP = CGAL::Polygon_mesh_processing;

bool isStopped(const std::atomic<bool>* cancel)
{
    return cancel != nullptr && cancel->load();
}

// How far around the crossings the repair may reach, in vertex rings.
constexpr int kRepairRings = 6;
constexpr int kWiderRepairRings = 18;

// The triangles of the surface as a CGAL mesh, points kept by id (no welding: the caller's
// points are what is repaired). False when the triangles do not make an orientable surface.
bool toSurface(vtkPolyData* polyData, Surface& surface, const std::atomic<bool>* cancel)
{
    vtkPoints* points = polyData->GetPoints();
    vtkCellArray* polys = polyData->GetPolys();
    if (!points || !polys || polys->GetNumberOfCells() == 0) {
        return false;
    }
    std::vector<Point> soupPoints;
    soupPoints.reserve(static_cast<std::size_t>(points->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        soupPoints.emplace_back(p[0], p[1], p[2]);
    }
    if (isStopped(cancel)) {
        return false;
    }
    std::vector<std::array<std::size_t, 3>> triangles;
    triangles.reserve(static_cast<std::size_t>(polys->GetNumberOfCells()));
    vtkNew<vtkIdList> ids;
    for (polys->InitTraversal(); polys->GetNextCell(ids);) {
        if (ids->GetNumberOfIds() != 3) {
            return false;
        }
        triangles.push_back({static_cast<std::size_t>(ids->GetId(0)), static_cast<std::size_t>(ids->GetId(1)),
                             static_cast<std::size_t>(ids->GetId(2))});
    }
    if (isStopped(cancel)) {
        return false;
    }
    // Orienting the soup costs seconds on a million triangles: only a soup that is not already
    // an oriented manifold surface needs it.
    if (!PMP::is_polygon_soup_a_polygon_mesh(triangles) &&
        (!PMP::orient_polygon_soup(soupPoints, triangles) || !PMP::is_polygon_soup_a_polygon_mesh(triangles))) {
        return false;
    }
    if (isStopped(cancel)) {
        return false;
    }
    PMP::polygon_soup_to_polygon_mesh(soupPoints, triangles, surface);
    return !CGAL::is_empty(surface) && CGAL::is_triangle_mesh(surface);
}

vtkSmartPointer<vtkPolyData> toPolyData(Surface& surface)
{
    return surfaceMeshToPolyData(surface, [](const Point& p, double xyz[3]) {
        xyz[0] = p.x();
        xyz[1] = p.y();
        xyz[2] = p.z();
    });
}

// Faces per slab of the crossing search: a slab takes about a tenth of a second.
constexpr std::size_t kFacesPerSlab = 40000;

// The crossing pairs, searched slab by slab along the surface's longest side so that the search
// can stop between slabs. Two triangles can only cross where both hold a common point, and every
// slab that holds that point's height holds both triangles, so each pair is found at least once;
// pairs found in two slabs are kept once. False once cancel is set (pairs then incomplete).
bool crossingPairs(const Surface& surface, const std::atomic<bool>* cancel, std::vector<std::pair<Face, Face>>& pairs)
{
    pairs.clear();
    const std::size_t faceCount = surface.number_of_faces();
    const std::size_t slabCount = std::max<std::size_t>(1, faceCount / kFacesPerSlab);
    if (slabCount == 1) {
        PMP::self_intersections<CGAL::Parallel_if_available_tag>(surface, std::back_inserter(pairs));
        return !isStopped(cancel);
    }
    const CGAL::Bbox_3 box = PMP::bbox(surface);
    int axis = 0;
    for (int a = 1; a < 3; ++a) {
        if (box.max(a) - box.min(a) > box.max(axis) - box.min(axis)) {
            axis = a;
        }
    }
    const double low = box.min(axis);
    const double width = std::max((box.max(axis) - low) / static_cast<double>(slabCount), 1e-300);
    const auto slabOf = [&](double coordinate) {
        return std::min(slabCount - 1, static_cast<std::size_t>(std::max(0.0, (coordinate - low) / width)));
    };
    std::vector<std::vector<Face>> slabs(slabCount);
    for (Face f : surface.faces()) {
        double lowest = std::numeric_limits<double>::max();
        double highest = std::numeric_limits<double>::lowest();
        for (Surface::Vertex_index v : CGAL::vertices_around_face(surface.halfedge(f), surface)) {
            const double c = surface.point(v)[axis];
            lowest = std::min(lowest, c);
            highest = std::max(highest, c);
        }
        for (std::size_t k = slabOf(lowest), last = slabOf(highest); k <= last; ++k) {
            slabs[k].push_back(f);
        }
    }
    for (const std::vector<Face>& slab : slabs) {
        if (isStopped(cancel)) {
            return false;
        }
        PMP::self_intersections<CGAL::Parallel_if_available_tag>(slab, surface, std::back_inserter(pairs));
    }
    for (auto& [a, b] : pairs) {
        if (b < a) {
            std::swap(a, b);
        }
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return !isStopped(cancel);
}

// The faces of the crossing pairs and every face within rings vertex rings of them: the
// region the repair may work in, so that its own rounds test a few thousand faces rather
// than the whole surface.
std::vector<Face> neighbourhoodOf(const Surface& surface, const std::vector<std::pair<Face, Face>>& pairs, int rings)
{
    std::vector<bool> taken(surface.number_of_faces(), false);
    std::vector<Face> region;
    const auto take = [&](Face f) {
        if (f != Surface::null_face() && !taken[f.idx()]) {
            taken[f.idx()] = true;
            region.push_back(f);
        }
    };
    for (const auto& [a, b] : pairs) {
        take(a);
        take(b);
    }
    std::size_t ringStart = 0;
    for (int ring = 0; ring < rings; ++ring) {
        const std::size_t ringEnd = region.size();
        for (std::size_t i = ringStart; i < ringEnd; ++i) {
            for (Surface::Vertex_index v : CGAL::vertices_around_face(surface.halfedge(region[i]), surface)) {
                for (Face f : CGAL::faces_around_target(surface.halfedge(v), surface)) {
                    take(f);
                }
            }
        }
        ringStart = ringEnd;
    }
    return region;
}

// Shares of the repair each part ends at: reading the surface, finding its crossings, the
// refill within a few rings (and its count of what is left), the wider refill.
constexpr double kReadShare = 0.05;
constexpr double kFoundShare = 0.15;
constexpr double kFirstRefillShare = 0.85;
constexpr double kFirstCountShare = 0.9;
constexpr double kWiderRefillShare = 0.98;

// Passes on rising shares only.
class RepairProgress {
public:
    explicit RepairProgress(const std::function<void(double)>& progress)
        : progress_(progress)
    { }
    void reach(double share)
    {
        if (progress_ && share > reached_) {
            reached_ = share;
            progress_(share);
        }
    }

private:
    const std::function<void(double)>& progress_;
    double reached_ = 0.0;
};

// Hears the refill's work: it takes up the faces to treat one connected group at a time and
// looks at stop() before each, so a stop ends it between two groups and the share of faces
// no longer waiting is the share of its work done. The refill keeps its own copy: only
// pointers here.
struct RefillVisitor {
    const std::atomic<bool>* cancel = nullptr;
    RepairProgress* progress = nullptr;
    double from = 0.0;
    double to = 1.0;
    std::size_t* mostWaiting = nullptr;

    bool stop() const { return isStopped(cancel); }
    template <class FaceContainer> void status_update(const FaceContainer& waiting)
    {
        *mostWaiting = std::max(*mostWaiting, static_cast<std::size_t>(waiting.size()));
        const double done = 1.0 - static_cast<double>(waiting.size()) / static_cast<double>(*mostWaiting);
        progress->reach(from + (to - from) * done);
    }
    void start_main_loop() { }
    void end_main_loop() { }
    void start_iteration() { }
    void end_iteration() { }
    void start_component_handling() { }
    void end_component_handling() { }
    void parameters_used(bool, bool, int, double, double, double) { }
};

std::size_t borderEdges(const Surface& surface)
{
    std::size_t count = 0;
    for (Surface::Halfedge_index h : surface.halfedges()) {
        if (surface.is_border(h)) {
            ++count;
        }
    }
    return count;
}

} // namespace

namespace {

// The repair; knownPairs (may be null): the crossing pairs detectSelfIntersections gives for the
// surface, which are then refilled within the nearer rings alone and what is left not counted.
SelfIntersectionRepairResult repairCrossings(vtkPolyData* surface, const std::vector<std::int64_t>* knownPairs,
                                             const std::atomic<bool>* cancel,
                                             const std::function<void(double)>& progress)
{
    RepairProgress reporter(progress);
    SelfIntersectionRepairResult result;
    result.mesh = surface;
    const auto stopped = [&result, cancel] {
        if (!isStopped(cancel)) {
            return false;
        }
        result = {};
        result.mesh = nullptr;
        result.cancelled = true;
        return true;
    };
    if (!surface) {
        return result;
    }
    Surface mesh;
    if (!toSurface(surface, mesh, cancel)) {
        stopped();
        return result;
    }
    result.readable = true;
    reporter.reach(kReadShare);
    std::vector<std::pair<Face, Face>> crossing;
    // The surface's faces are its triangles in their order; pairs that name others are searched.
    const auto faces = static_cast<std::int64_t>(mesh.number_of_faces());
    const std::vector<std::int64_t>* known =
        knownPairs && faces == surface->GetNumberOfCells() &&
                std::all_of(knownPairs->begin(), knownPairs->end(),
                            [faces](std::int64_t t) { return t >= 0 && t < faces; })
            ? knownPairs
            : nullptr;
    if (known) {
        for (std::size_t k = 0; k + 1 < known->size(); k += 2) {
            crossing.emplace_back(Face(static_cast<Surface::size_type>((*known)[k])),
                                  Face(static_cast<Surface::size_type>((*known)[k + 1])));
        }
    } else if (!crossingPairs(mesh, cancel, crossing)) {
        stopped();
        return result;
    }
    reporter.reach(kFoundShare);
    result.crossingPairsBefore = static_cast<std::int64_t>(crossing.size());
    result.crossingPairsAfter = result.crossingPairsBefore;
    if (crossing.empty()) {
        return result;
    }
    const std::size_t openEdges = borderEdges(mesh);
    // A patch whose rim is itself tangled cannot be refilled within a few rings: a wider
    // neighbourhood is tried before giving up (each try on a copy, so a failed one leaves
    // nothing behind).
    for (const int rings : {kRepairRings, kWiderRepairRings}) {
        if (stopped()) {
            return result;
        }
        const bool first = rings == kRepairRings;
        Surface attempt = mesh;
        std::size_t mostWaiting = 1;
        RefillVisitor visitor{cancel, &reporter, first ? kFoundShare : kFirstCountShare,
                              first ? kFirstRefillShare : kWiderRefillShare, &mostWaiting};
        try {
            PMP::experimental::remove_self_intersections(neighbourhoodOf(attempt, crossing, rings), attempt,
                                                         PMP::parameters::preserve_genus(true).visitor(visitor));
        } catch (const std::exception&) {
            continue;
        }
        if (stopped()) {
            return result;
        }
        reporter.reach(first ? kFirstRefillShare : kWiderRefillShare);
        // A patch refilled across an open edge would change where the surface is open.
        if (borderEdges(attempt) != openEdges || !CGAL::is_triangle_mesh(attempt)) {
            continue;
        }
        if (known) {
            // Counted by the caller: the first refill is the answer.
            result.crossingPairsAfter = -1;
            result.mesh = toPolyData(attempt);
            reporter.reach(1.0);
            return result;
        }
        std::vector<std::pair<Face, Face>> left;
        if (!crossingPairs(attempt, cancel, left)) {
            stopped();
            return result;
        }
        reporter.reach(first ? kFirstCountShare : 1.0);
        const auto after = static_cast<std::int64_t>(left.size());
        if (after >= result.crossingPairsBefore) {
            continue;
        }
        result.crossingPairsAfter = after;
        result.mesh = toPolyData(attempt);
        reporter.reach(1.0);
        return result;
    }
    return result;
}

} // namespace

SelfIntersectionRepairResult repairSelfIntersections(vtkPolyData* surface, const std::atomic<bool>* cancel,
                                                     const std::function<void(double)>& progress)
{
    return repairCrossings(surface, nullptr, cancel, progress);
}

SelfIntersectionRepairResult repairKnownSelfIntersections(vtkPolyData* surface,
                                                          const std::vector<std::int64_t>& crossingPairs,
                                                          const std::atomic<bool>* cancel,
                                                          const std::function<void(double)>& progress)
{
    return repairCrossings(surface, &crossingPairs, cancel, progress);
}

bool surfaceCrossesItself(vtkPolyData* surface)
{
    if (!surface || surface->GetNumberOfCells() == 0) {
        return false;
    }
    Surface mesh;
    if (!toSurface(surface, mesh, nullptr)) {
        return true;
    }
    return PMP::does_self_intersect<CGAL::Parallel_if_available_tag>(mesh);
}

} // namespace fendral::mesh
