/*
 * Walks over a shell mesh in 1.5 mm steps, turning the heading into the local tangent plane and
 * snapping each step back onto the surface. The constructor builds the cell locator, the box
 * centre and, if the mesh has open edges, a locator over the rim points; the queries then share
 * these and change none of them. Both walks take their heading from projectDirection and their
 * landing point from closestSurfacePoint, and walkToRim also asks rimDistance where to stop.
 */
#include "tools/shellfeatures/hinge/HingeSurfaceWalk.h"

#include "core/geometry/Vec3.h"
#include "mesh/geom/EdgeUses.h"
#include "mesh/geom/OneThreadScope.h"

#include <vtkCell.h>
#include <vtkGenericCell.h>
#include <vtkNew.h>
#include <vtkPointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <cmath>

namespace fendral::tools::shellfeatures {

namespace {

using Point = HingeSurfaceWalk::Point;

constexpr double kWalkLengthTolerance = 1e-9;
constexpr double kWalkDirectionThreshold = 1e-6;
// With the 1.5 mm step this is 1.8 mm between a target and its landing point; kMaxStep comes to 3
// mm and kEndExtensionRange to 3.75 mm.
constexpr double kMaxSnapOffset = 1.2 * HingeSurfaceWalk::kStepMm;
constexpr double kMaxStep = 2.0 * HingeSurfaceWalk::kStepMm;
constexpr double kRimReached = HingeSurfaceWalk::kStepMm;
constexpr double kTravelLimitMm = 1000.0;
constexpr double kEndExtensionRange = 2.5 * HingeSurfaceWalk::kStepMm;
constexpr double kPastRimMm = 1.0;

// The unit vector along d, or zero when it is not longer than the tolerance.
Point unitOrZero(const Point& d)
{
    const double l = core::length(d);
    return l > kWalkLengthTolerance ? d * (1.0 / l) : Point{0.0, 0.0, 0.0};
}

} // namespace

HingeSurfaceWalk::HingeSurfaceWalk(vtkPolyData* mesh)
    : mesh_(mesh)
{
    cells_ = vtkSmartPointer<vtkStaticCellLocator>::New();
    cells_->SetDataSet(mesh);
    // The threaded build orders the cells of a bin differently from run to run; a point as close
    // to two cells (on their shared edge or vertex) would then get either cell, and its normal.
    mesh::geom::runInOneThreadScope([this]() { cells_->BuildLocator(); });
    double bounds[6];
    mesh->GetBounds(bounds);
    centre_ = {0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]), 0.5 * (bounds[4] + bounds[5])};

    vtkSmartPointer<vtkPolyData> rims = mesh::geom::edgeLinesByUse(mesh, true, false);
    // Without rim points rim_ stays null and rimDistance answers kNoRimDistance, which is too
    // large for walkToRim to stop at or to extend towards.
    if (rims->GetNumberOfPoints() > 0) {
        rimPoints_ = vtkSmartPointer<vtkPolyData>::New();
        // Only the points are taken over, so distances are measured to the nearest rim vertex, not
        // to the edge between two.
        rimPoints_->SetPoints(rims->GetPoints());
        rim_ = vtkSmartPointer<vtkPointLocator>::New();
        rim_->SetDataSet(rimPoints_);
        rim_->BuildLocator();
    }
}

HingeSurfaceWalk::~HingeSurfaceWalk() = default;

Point HingeSurfaceWalk::closestOnSurface(const Point& p, vtkIdType& cellId) const
{
    Point closest = p;
    cellId = -1;
    int subId = 0;
    double dist2 = 0.0;
    cells_->FindClosestPoint(p.data(), closest.data(), cellId, subId, dist2);
    return cellId >= 0 ? closest : p;
}

Point HingeSurfaceWalk::closestSurfacePoint(const Point& p) const
{
    vtkIdType cellId = -1;
    return closestOnSurface(p, cellId);
}

Point HingeSurfaceWalk::outwardNormalAt(const Point& p) const
{
    vtkIdType cellId = -1;
    const Point closest = closestOnSurface(p, cellId);
    Point normal{0.0, 0.0, 1.0};
    if (cellId >= 0) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        mesh_->GetCellPoints(cellId, count, ids);
        if (count > 2) {
            Point a;
            Point b;
            Point c;
            mesh_->GetPoint(ids[0], a.data());
            mesh_->GetPoint(ids[1], b.data());
            mesh_->GetPoint(ids[2], c.data());
            normal = unitOrZero(core::cross(b - a, c - a));
        }
    }
    // The cell's winding may give either sign. With the centre at the origin, a closest point (0,
    // 0, 50) and the normal (0, 0, -1), the dot product is -50 and the normal becomes (0, 0, 1).
    if (core::dot(closest - centre_, normal) < 0.0) {
        normal = normal * -1.0;
    }
    return normal;
}

double HingeSurfaceWalk::rimDistance(const Point& p) const
{
    if (!rim_) {
        return kNoRimDistance;
    }
    const vtkIdType id = rim_->FindClosestPoint(p.data());
    if (id < 0) {
        return kNoRimDistance;
    }
    Point q;
    rimPoints_->GetPoint(id, q.data());
    return core::distance(p, q);
}

void HingeSurfaceWalk::projectDirection(const Point& q, Point& d) const
{
    const Point n = outwardNormalAt(q);
    // With n = (0, 0, 1), d = (0.6, 0, 0.8) loses its 0.8 part and becomes (1, 0, 0). A d along n
    // leaves nothing, and the old heading is kept.
    const Point projected = unitOrZero(d - n * core::dot(n, d));
    if (core::length(projected) > kWalkDirectionThreshold) {
        d = projected;
    }
}

std::vector<Point> HingeSurfaceWalk::walkFixedLength(const Point& p, Point d, double lengthMm) const
{
    Point cur = closestSurfacePoint(p);
    std::vector<Point> points{cur};
    d = unitOrZero(d);
    for (int i = 1; i * kStepMm <= lengthMm; ++i) {
        projectDirection(cur, d);
        cur = closestSurfacePoint(cur + d * kStepMm);
        points.push_back(cur);
    }
    return points;
}

std::vector<Point> HingeSurfaceWalk::walkToRim(const Point& p, Point d, bool extend) const
{
    Point cur = closestSurfacePoint(p);
    std::vector<Point> points{cur};
    double travelled = 0.0;
    do {
        projectDirection(cur, d);
        const Point target = cur + d * kStepMm;
        const Point q = closestSurfacePoint(target);
        // Tested before cur moves, so a landing point that was pulled far from its target, as
        // happens beyond an edge, never enters the walk.
        if (core::distance(q, target) > kMaxSnapOffset || core::distance(q, cur) > kMaxStep) {
            break;
        }
        cur = q;
        points.push_back(cur);
        if (rimDistance(cur) <= kRimReached) {
            break;
        }
        // Counts nominal steps, not the measured distance: the limit ends the walk after at most
        // 667 steps.
        travelled += kStepMm;
    } while (travelled < kTravelLimitMm);

    double m = rimDistance(points.back());
    // If the last point is 1.2 mm from the rim, a point 1.2 mm further along d is added, or 2.2 mm
    // with extend. It is not snapped back, since the surface may have ended there.
    if (m < kEndExtensionRange) {
        if (extend) {
            m += kPastRimMm;
        }
        if (m > kWalkDirectionThreshold) {
            points.push_back(points.back() + d * m);
        }
    }
    return points;
}

void HingeSurfaceWalk::appendSlitOpening(const Point& p, std::vector<PatternPoint>& openings) const
{
    PatternPoint opening;
    const Point n = outwardNormalAt(p);
    for (int k = 0; k < 3; ++k) {
        opening.position[k] = p[k];
        opening.normal[k] = n[k];
    }
    opening.radius = -1.0;
    openings.push_back(opening);
}

} // namespace fendral::tools::shellfeatures
