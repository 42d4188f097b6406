/*
 * Answers what a layout asks about a place on the shell: how far it is from rims and obstacles,
 * where a point lands on the surface, which normal it has there and whether a hole fits beside the
 * earlier ones. The constructor turns the parameters into lengths, then builds the locators and
 * the obstacle grid that later queries read. Queries are const but write to the scratch objects
 * queryCell_ and tiedCells_, so two threads must not use one instance together. PlacedHoles is
 * independent of the surface and grows with each accepted hole.
 */
#include "tools/shellfeatures/holes/HoleLayoutSurface.h"

#include "mesh/geom/EdgeUses.h"
#include "mesh/geom/OneThreadScope.h"
#include "tools/shellfeatures/holes/HoleLayout.h"

#include <vtkCell.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::tools::shellfeatures {

namespace {

constexpr double kHoleSmallestRadiusMm = 0.05;
constexpr double kHoleSmallestFalloffMm = 1e-6;
constexpr vtkIdType kHoleSeedCellBudget = 4000;

vtkSmartPointer<vtkStaticCellLocator> builtCellLocator(vtkPolyData* dataSet)
{
    // Built on one thread: a threaded build orders the cells of a bin differently on each run,
    // and a query closest to an edge its cells share then answers from another cell, with
    // other last bits in its distance.
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(dataSet);
    mesh::geom::runInOneThreadScope([&locator] { locator->BuildLocator(); });
    return locator;
}

// Cell size of the obstacle grid: half the falloff or the pitch as the layouts ask, but never
// below the eligible clearance, so that eligibility never misses an obstacle.
double obstacleCellSize(const HoleLayoutLimits& limits)
{
    return std::max({limits.falloff / 2.0, limits.pitch, limits.eligibleClearance()});
}

} // namespace

HoleLayoutLimits HoleLayoutLimits::from(const HsdHoleParams& params)
{
    HoleLayoutLimits limits;
    // Swapped inputs are put in order: 4 and 2 give rMin 2 and rMax 4, and with gap 1 the pitch is
    // 9. The pitch comes last because it needs the final rMax and gap.
    limits.rMin = std::max(std::min(params.minRadiusMm, params.maxRadiusMm), kHoleSmallestRadiusMm);
    limits.rMax = std::max(limits.rMin, std::max(params.minRadiusMm, params.maxRadiusMm));
    limits.gap = std::max(params.bridgeGapMm, 0.0);
    limits.border = std::max(params.borderOffsetMm, 0.0);
    limits.falloff = std::max(params.falloffMm, kHoleSmallestFalloffMm);
    limits.pitch = 2.0 * limits.rMax + limits.gap;
    return limits;
}

double HoleLayoutLimits::radiusAt(double clearance) const
{
    // With border 2, falloff 10 and radii 1 to 3, a clearance of 4.5 gives t = 0.25 and radius
    // 1.3125, and 7 gives t = 0.5 and radius 2. An infinite clearance is clamped to t = 1, so a
    // shell without edges or obstacles gets rMax.
    const double t = std::clamp((clearance - border) / falloff, 0.0, 1.0);
    return rMin + (rMax - rMin) * t * t * (3.0 - 2.0 * t);
}

vtkIdType holeSeedStride(vtkIdType numberOfCells)
{
    return std::max<vtkIdType>(1, numberOfCells / kHoleSeedCellBudget);
}

HoleLayoutSurface::HoleLayoutSurface(vtkPolyData* mesh, const HsdHoleParams& params,
                                     const std::unordered_set<vtkIdType>* allowedCells)
    : mesh_(mesh)
    , limits_(HoleLayoutLimits::from(params))
    , allowed_(allowedCells)
    , queryCell_(vtkSmartPointer<vtkGenericCell>::New())
    , tiedCells_(vtkSmartPointer<vtkIdList>::New())
    , obstacleGrid_(obstacleCellSize(limits_))
{
    cellNormals_ = mesh->GetCellData()->GetNormals();
    if (cellNormals_ &&
        (cellNormals_->GetNumberOfComponents() != 3 || cellNormals_->GetNumberOfTuples() < mesh->GetNumberOfCells())) {
        cellNormals_ = nullptr;
    }
    surfaceLocator_ = builtCellLocator(mesh);
    cellsAroundPoints_.build(mesh);

    vtkSmartPointer<vtkPolyData> rims = mesh::geom::edgeLinesByUse(mesh, true, false);
    // On a shell without open edges edgeLocator_ stays null, and clearanceAt then looks at
    // obstacles alone.
    if (rims->GetNumberOfCells() > 0) {
        openEdges_ = rims;
        edgeLocator_ = builtCellLocator(openEdges_);
    }

    const vtkIdType cellCount = mesh->GetNumberOfCells();
    if (allowed_) {
        for (vtkIdType cellId = 0; cellId < cellCount; ++cellId) {
            if (allowed_->count(cellId) == 0) {
                if (const auto centroid = cellCentroid(mesh, cellId)) {
                    obstacles_.push_back(*centroid);
                }
            }
        }
    }
    obstacles_.insert(obstacles_.end(), params.seatSamplePoints.begin(), params.seatSamplePoints.end());
    // The grid stores positions in obstacles_, so the list must be complete before this loop and
    // keep its order afterwards.
    for (std::size_t i = 0; i < obstacles_.size(); ++i) {
        obstacleGrid_.insert(obstacles_[i], i);
    }
}

HoleLayoutSurface::~HoleLayoutSurface() = default;

double HoleLayoutSurface::clearanceAt(const core::Vec3& p) const
{
    double clearance = std::numeric_limits<double>::infinity();
    if (edgeLocator_) {
        double query[3] = {p[0], p[1], p[2]};
        double closest[3];
        vtkIdType cellId = -1;
        int subId = 0;
        double distance2 = 0.0;
        edgeLocator_->FindClosestPoint(query, closest, queryCell_, cellId, subId, distance2);
        if (cellId >= 0) {
            clearance = std::sqrt(distance2);
        }
    }
    // Squared distances are compared so that one square root serves all obstacles: with an edge 5
    // away and an obstacle at offset (1, 2, 2), min(25, 9) gives 3. Without edges the start value
    // is infinite, and it stays so if the grid reports no obstacle.
    double nearest2 = clearance * clearance;
    obstacleGrid_.forEachNear(p, [&](std::size_t index) {
        const core::Vec3 d = obstacles_[index] - p;
        nearest2 = std::min(nearest2, core::dot(d, d));
    });
    return std::min(clearance, std::sqrt(nearest2));
}

std::optional<HoleSurfacePoint> HoleLayoutSurface::closestSurfacePoint(const core::Vec3& p) const
{
    double query[3] = {p[0], p[1], p[2]};
    HoleSurfacePoint found;
    int subId = 0;
    double distance2 = 0.0;
    surfaceLocator_->FindClosestPoint(query, found.point.data(), queryCell_, found.cellId, subId, distance2);
    if (found.cellId < 0) {
        return std::nullopt;
    }
    // A point closest to a shared edge or vertex is exactly as close to every cell around it,
    // and which of them the locator reports depends on the order its threaded build left the
    // cells in. The lowest id among them makes the answer (and the normal) the same every time.
    // A closest point well inside its cell has no such rival.
    if (closestPointIsInside(found.cellId, query)) {
        return found;
    }
    tiedCells_->Reset();
    const auto foundCell = static_cast<std::size_t>(found.cellId);
    // Two row tables are chained: cellStart and cellPoints give the corners of the found cell,
    // start and cells give the cells around each corner. A cell sharing two corners is listed
    // twice, which costs time but does not change the result.
    for (std::int64_t k = cellsAroundPoints_.cellStart[foundCell]; k < cellsAroundPoints_.cellStart[foundCell + 1];
         ++k) {
        const std::int64_t corner = cellsAroundPoints_.cellPoints[static_cast<std::size_t>(k)];
        if (corner < 0 || corner >= cellsAroundPoints_.pointCount) {
            continue;
        }
        const auto row = static_cast<std::size_t>(corner);
        for (std::int64_t j = cellsAroundPoints_.start[row]; j < cellsAroundPoints_.start[row + 1]; ++j) {
            const std::int64_t neighbour = cellsAroundPoints_.cells[static_cast<std::size_t>(j)];
            if (neighbour < found.cellId) {
                tiedCells_->InsertNextId(neighbour);
            }
        }
    }
    for (vtkIdType i = 0; i < tiedCells_->GetNumberOfIds(); ++i) {
        const vtkIdType cellId = tiedCells_->GetId(i);
        // found.cellId only goes down in this loop, while distance2 stays the locator's: found 12
        // with candidates 7, 9 and 5, where 7 and 5 tie, ends at 5, and 9 is not evaluated.
        if (cellId >= found.cellId) {
            continue;
        }
        mesh_->GetCell(cellId, queryCell_);
        double closest[3];
        double parametric[3];
        double weights[VTK_CELL_SIZE];
        double cellDistance2 = 0.0;
        if (queryCell_->EvaluatePosition(query, closest, subId, parametric, cellDistance2, weights) >= 0 &&
            cellDistance2 <= distance2) {
            found.cellId = cellId;
            found.point = {closest[0], closest[1], closest[2]};
        }
    }
    return found;
}

bool HoleLayoutSurface::closestPointIsInside(vtkIdType cellId, const double query[3]) const
{
    mesh_->GetCell(cellId, queryCell_);
    const vtkIdType cornerCount = queryCell_->GetNumberOfPoints();
    if (cornerCount > VTK_CELL_SIZE) {
        return false;
    }
    double closest[3];
    double parametric[3];
    double weights[VTK_CELL_SIZE];
    double distance2 = 0.0;
    int subId = 0;
    if (queryCell_->EvaluatePosition(query, closest, subId, parametric, distance2, weights) != 1) {
        return false;
    }
    constexpr double smallestCornerWeight = 1e-6;
    // The centre of a triangle has weights of 1/3 each and passes; the middle of an edge has a
    // weight of 0 and fails, which sends the caller on to the neighbour search.
    for (vtkIdType i = 0; i < cornerCount; ++i) {
        if (weights[i] < smallestCornerWeight) {
            return false;
        }
    }
    return true;
}

core::Vec3 HoleLayoutSurface::cellNormal(vtkIdType cellId) const
{
    if (!cellNormals_ || cellId < 0 || cellId >= cellNormals_->GetNumberOfTuples()) {
        return {0.0, 0.0, 1.0};
    }
    core::Vec3 normal;
    cellNormals_->GetTuple(cellId, normal.data());
    const double length = core::length(normal);
    // A zero normal is returned as it is. Its dot product with any direction is 0, below the
    // limits of both patterns, so such a cell takes no lattice neighbour and no spiral hole.
    if (length > 1e-12) {
        normal = normal * (1.0 / length);
    }
    return normal;
}

// The pitch as cell size covers the farthest possible conflict, since two holes of at most rMax
// collide only below 2 rMax + gap. A radius above rMax passed to collides or place would break
// this.
PlacedHoles::PlacedHoles(const HoleLayoutLimits& limits)
    : gap_(limits.gap)
    , grid_(limits.pitch)
{ }

bool PlacedHoles::collides(const core::Vec3& p, double r) const
{
    bool hit = false;
    grid_.forEachNear(p, [&](std::size_t index) {
        if (!hit) {
            const PatternPoint& hole = holes_[index];
            // The comparison is strict: radii 2 and 3 with gap 1 collide at 5.9 but not at 6.
            hit = core::distance(p, holeCentreOf(hole)) < r + hole.radius + gap_;
        }
    });
    return hit;
}

// The spacing is not tested here; callers ask collides first.
void PlacedHoles::place(const core::Vec3& centre, const core::Vec3& normal, double radius)
{
    PatternPoint hole;
    for (int axis = 0; axis < 3; ++axis) {
        hole.position[axis] = centre[axis];
        hole.normal[axis] = normal[axis];
    }
    hole.radius = radius;
    // The index is taken before push_back, when size() is the position the new hole will get.
    grid_.insert(centre, holes_.size());
    holes_.push_back(hole);
}

} // namespace fendral::tools::shellfeatures
