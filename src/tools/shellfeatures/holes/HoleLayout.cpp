/*
 * Grows the hexagonal hole lattice, chooses between lattice and spiral by pattern mode, and holds
 * the mesh preparation and vector helpers that both patterns use. For the lattice, sampled cell
 * centroids become seeds sorted by clearance, and a seed starts a breadth-first growth in which a
 * hole is projected, tested and then queued as the parent of further holes. The seeds share one
 * set of placed holes, so a seed whose spot an earlier growth has covered adds nothing. Spiral
 * results of several regions are merged afterwards under the same spacing test.
 */
#include "tools/shellfeatures/holes/HoleLayout.h"

#include "tools/shellfeatures/holes/HoleLayoutSurface.h"

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <deque>

namespace fendral::tools::shellfeatures {

namespace {

// Six growth directions around a placed lattice hole, 60 degrees apart.
constexpr int kLatticeDirections = 6;
constexpr double kLatticeDirectionStep = 1.0471975511965976;
// A projected neighbour farther than this many growth steps from its parent jumped across a
// fold or a gap in the surface.
constexpr double kLatticeLongestJump = 1.7;
// A neighbour whose normal turns more than about 78 degrees from its parent's lies on another
// side of the shell.
constexpr double kLatticeSmallestNormalDot = 0.2;

struct LatticeSeed {
    core::Vec3 centre;
    double clearance;
};

// A placed lattice hole with the tangent that orients its hexagonal growth.
struct LatticeHole {
    core::Vec3 centre;
    core::Vec3 normal;
    core::Vec3 tangent;
    double radius;
};

std::vector<LatticeSeed> latticeSeeds(const HoleLayoutSurface& surface)
{
    vtkPolyData* mesh = surface.mesh();
    const vtkIdType cellCount = mesh->GetNumberOfCells();
    // With 10000 cells the stride is 2 and 5000 cells are looked at, so a small region on a dense
    // mesh can end up with few seeds.
    const vtkIdType stride = holeSeedStride(cellCount);
    std::vector<LatticeSeed> seeds;
    for (vtkIdType cellId = 0; cellId < cellCount; cellId += stride) {
        if (!surface.allows(cellId)) {
            continue;
        }
        const auto centre = cellCentroid(mesh, cellId);
        if (!centre) {
            continue;
        }
        const double clearance = surface.clearanceAt(*centre);
        if (clearance >= surface.limits().eligibleClearance()) {
            seeds.push_back({*centre, clearance});
        }
    }
    // Clearest first; equal clearances keep cell order, so the layout is the same every time.
    std::stable_sort(seeds.begin(), seeds.end(),
                     [](const LatticeSeed& a, const LatticeSeed& b) { return a.clearance > b.clearance; });
    return seeds;
}

class LatticeGrowth {
public:
    explicit LatticeGrowth(const HoleLayoutSurface& surface)
        : surface_(surface)
        , limits_(surface.limits())
        , placed_(surface.limits())
    { }

    void growFrom(const LatticeSeed& seed)
    {
        // This test needs no projection, so seeds on ground already covered are dropped cheaply;
        // the final position and radius are tested again below.
        if (placed_.collides(seed.centre, limits_.radiusAt(seed.clearance))) {
            return;
        }
        const auto projected = surface_.closestSurfacePoint(seed.centre);
        if (!projected) {
            return;
        }
        const double clearance = surface_.clearanceAt(projected->point);
        if (clearance < limits_.eligibleClearance()) {
            return;
        }
        const double radius = limits_.radiusAt(clearance);
        if (placed_.collides(projected->point, radius)) {
            return;
        }
        const core::Vec3 normal = surface_.cellNormal(projected->cellId);
        // The first tangent follows the x axis as far as the normal allows: for normal (0, 0, 1)
        // the tangent is (1, 0, 0) and growNeighbours gets the bitangent (0, 1, 0).
        place({projected->point, normal, tangentFrom({1.0, 0.0, 0.0}, normal), radius});
        while (!queue_.empty()) {
            // A copy, because pop_front destroys the element and growNeighbours appends to the
            // same queue.
            const LatticeHole parent = queue_.front();
            queue_.pop_front();
            growNeighbours(parent);
        }
    }

    // Moves the list out while the grid keeps its indices into it, so this has to be the last call
    // on the object.
    std::vector<PatternPoint> takeHoles() { return placed_.takeHoles(); }

private:
    void growNeighbours(const LatticeHole& parent)
    {
        const core::Vec3 bitangent = core::cross(parent.normal, parent.tangent);
        // Two equal holes on a flat patch end up right at the spacing limit. With radius 3 and gap
        // 2 the step is 8: a neighbour of radius 2.5 needs 7.5 and fits, one of radius 3.5 needs
        // 8.5 and is refused.
        const double step = 2.0 * parent.radius + limits_.gap;
        for (int i = 0; i < kLatticeDirections; ++i) {
            const double angle = i * kLatticeDirectionStep;
            const core::Vec3 candidate =
                parent.centre + step * (std::cos(angle) * parent.tangent + std::sin(angle) * bitangent);
            const auto projected = surface_.closestSurfacePoint(candidate);
            if (!projected || !surface_.allows(projected->cellId)) {
                continue;
            }
            if (core::distance(projected->point, parent.centre) > kLatticeLongestJump * step) {
                continue;
            }
            const core::Vec3 normal = surface_.cellNormal(projected->cellId);
            if (core::dot(normal, parent.normal) < kLatticeSmallestNormalDot) {
                continue;
            }
            const double clearance = surface_.clearanceAt(projected->point);
            if (clearance < limits_.eligibleClearance()) {
                continue;
            }
            const double radius = limits_.radiusAt(clearance);
            if (placed_.collides(projected->point, radius)) {
                continue;
            }
            // Handing on the parent's tangent, turned into the new tangent plane, keeps
            // neighbouring hexagons aligned; starting from a fixed axis each time would twist the
            // lattice on a curved shell.
            place({projected->point, normal, tangentFrom(parent.tangent, normal), radius});
        }
    }

    // A hole enters the queue once, when it is placed, and the spacing test refuses spots already
    // taken, so growth ends when no free spot is left within reach.
    void place(const LatticeHole& hole)
    {
        placed_.place(hole.centre, hole.normal, hole.radius);
        queue_.push_back(hole);
    }

    // Both references point into the caller's surface object, which has to outlive the growth.
    const HoleLayoutSurface& surface_;
    const HoleLayoutLimits& limits_;
    PlacedHoles placed_;
    std::deque<LatticeHole> queue_;
};

// Appends the holes of one region, leaving out those that would break the bridge to a hole of
// an earlier region.
void appendRegionHoles(const std::vector<PatternPoint>& regionHoles, PlacedHoles& all)
{
    for (const PatternPoint& hole : regionHoles) {
        const core::Vec3 centre = holeCentreOf(hole);
        if (!all.collides(centre, hole.radius)) {
            all.place(centre, {hole.normal[0], hole.normal[1], hole.normal[2]}, hole.radius);
        }
    }
}

} // namespace

vtkSmartPointer<vtkPolyData> triangulateWithNormals(vtkPolyData* polydata)
{
    if (!polydata) {
        return nullptr;
    }
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputData(polydata);
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputConnection(triangles->GetOutputPort());
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOn();
    // Splitting would duplicate the points along sharp edges, and cells that no longer share
    // points would drop out of the neighbour search in closestSurfacePoint.
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->Update();
    // The smart pointer takes its own reference, so the mesh outlives the filter destroyed on
    // return.
    vtkSmartPointer<vtkPolyData> result = normals->GetOutput();
    return result;
}

std::vector<PatternPoint> computeHoleLayout(vtkPolyData* mesh, const HsdHoleParams& params,
                                            const std::unordered_set<vtkIdType>* allowedCells,
                                            const std::vector<std::unordered_set<vtkIdType>>& regionCells)
{
    if (params.patternMode != 1) {
        return layoutLatticeHoles(mesh, params, allowedCells);
    }
    if (regionCells.empty()) {
        return layoutSpiralHoles(mesh, params, allowedCells);
    }
    PlacedHoles all(HoleLayoutLimits::from(params));
    for (const auto& region : regionCells) {
        if (!region.empty()) {
            appendRegionHoles(layoutSpiralHoles(mesh, params, &region), all);
        }
    }
    return all.takeHoles();
}

std::vector<PatternPoint> layoutLatticeHoles(vtkPolyData* mesh, const HsdHoleParams& params,
                                             const std::unordered_set<vtkIdType>* allowedCells)
{
    if (!mesh || mesh->GetNumberOfCells() == 0) {
        return {};
    }
    const HoleLayoutSurface surface(mesh, params, allowedCells);
    const std::vector<LatticeSeed> seeds = latticeSeeds(surface);
    LatticeGrowth growth(surface);
    for (const LatticeSeed& seed : seeds) {
        growth.growFrom(seed);
    }
    return growth.takeHoles();
}

std::optional<core::Vec3> cellCentroid(vtkPolyData* mesh, vtkIdType cellId)
{
    if (!mesh || cellId < 0 || cellId >= mesh->GetNumberOfCells()) {
        return std::nullopt;
    }
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    mesh->GetCellPoints(cellId, count, ids);
    if (count <= 0) {
        return std::nullopt;
    }
    core::Vec3 sum{0.0, 0.0, 0.0};
    for (vtkIdType i = 0; i < count; ++i) {
        double p[3];
        mesh->GetPoint(ids[i], p);
        sum = sum + core::Vec3{p[0], p[1], p[2]};
    }
    return sum * (1.0 / static_cast<double>(count));
}

core::Vec3 tangentFrom(const core::Vec3& reference, const core::Vec3& normal)
{
    // For reference (1, 0, 0) and normal (0.6, 0, 0.8) the rest is (0.64, 0, -0.48) of length 0.8,
    // which gives (0.8, 0, -0.6). The result is perpendicular only if the normal has unit length.
    const core::Vec3 inPlane = reference - core::dot(reference, normal) * normal;
    const double inPlaneLength = core::length(inPlane);
    if (inPlaneLength >= 1e-6) {
        return inPlane * (1.0 / inPlaneLength);
    }
    // The y axis replaces x when the normal runs close to x, as the cross product of nearly
    // parallel vectors would be too short to normalise.
    const core::Vec3 axis = std::abs(normal[0]) > 0.9 ? core::Vec3{0.0, 1.0, 0.0} : core::Vec3{1.0, 0.0, 0.0};
    const core::Vec3 perpendicular = core::cross(axis, normal);
    const double perpendicularLength = core::length(perpendicular);
    if (perpendicularLength < 1e-9) {
        return {1.0, 0.0, 0.0};
    }
    return perpendicular * (1.0 / perpendicularLength);
}

} // namespace fendral::tools::shellfeatures
