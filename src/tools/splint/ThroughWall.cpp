#include "tools/splint/ThroughWall.h"

#include <vtkCellLocator.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools::splint {

namespace {

// Distance from `from` to the nearest crossing along the unit direction beyond `skip`, at most
// `reach`; a negative value when there is none.
double nearestCrossing(vtkCellLocator* locator, const double from[3], const double direction[3], double skip,
                       double reach)
{
    const double start[3] = {from[0] + skip * direction[0], from[1] + skip * direction[1],
                             from[2] + skip * direction[2]};
    const double end[3] = {from[0] + reach * direction[0], from[1] + reach * direction[1],
                           from[2] + reach * direction[2]};
    double t = 0.0;
    double x[3];
    double pcoords[3];
    int subId = 0;
    vtkIdType cellId = -1;
    if (!locator->IntersectWithLine(start, end, 0.0, t, x, pcoords, subId, cellId)) {
        return -1.0;
    }
    return skip + t * (reach - skip);
}

// The farthest either skin lies from the wall's middle plane (through the opening's centre,
// square to the unit axis n) under the opening's edge, read at kEdgeSamples points round it;
// 0 for an opening without a radius or where no skin lies under its edge. A scan's skins are
// rough: the wall in the axis's line says too little about the skin a few millimetres off it.
double farthestSkinAcross(vtkCellLocator* locator, const PatternPoint& opening, const double n[3], double wall)
{
    constexpr int kEdgeSamples = 8;
    if (!(opening.radius > 0.0)) {
        return 0.0;
    }
    const double helper[3] = {std::abs(n[0]) > 0.9 ? 0.0 : 1.0, std::abs(n[0]) > 0.9 ? 1.0 : 0.0, 0.0};
    double u[3] = {helper[1] * n[2] - helper[2] * n[1], helper[2] * n[0] - helper[0] * n[2],
                   helper[0] * n[1] - helper[1] * n[0]};
    const double uLength = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double& x : u) {
        x /= uLength;
    }
    const double v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
    const double back[3] = {-n[0], -n[1], -n[2]};
    double farthest = 0.0;
    for (int k = 0; k < kEdgeSamples; ++k) {
        const double angle = 2.0 * M_PI * k / kEdgeSamples;
        const double c = opening.radius * std::cos(angle);
        const double s = opening.radius * std::sin(angle);
        const double at[3] = {opening.position[0] + c * u[0] + s * v[0], opening.position[1] + c * u[1] + s * v[1],
                              opening.position[2] + c * u[2] + s * v[2]};
        // Each skin as the nearest crossing on its side of the middle plane, within a wall.
        for (const double* direction : {n, back}) {
            farthest = std::max(farthest, nearestCrossing(locator, at, direction, 0.0, 2.0 * wall));
        }
    }
    return farthest;
}

// The farthest from the wall's middle plane that a triangle with a corner inside the opening's
// footprint (within its radius of the axis and a wall of the middle) reaches, at most the wall;
// 0 for an opening without a radius. The rays round the edge miss a skin that a scan's noise
// pushes out between them, and the bit of it beyond the prism's end would stay behind in the
// vent as an island of its own; a triangle's farthest point inside the footprint is never
// farther than its farthest corner.
double farthestTriangleInFootprint(vtkPolyData* surface, vtkCellLocator* locator, const PatternPoint& opening,
                                   const double n[3], double wall)
{
    if (!(opening.radius > 0.0)) {
        return 0.0;
    }
    const double reach = opening.radius + wall;
    double box[6];
    for (int axis = 0; axis < 3; ++axis) {
        box[2 * axis] = opening.position[axis] - reach;
        box[2 * axis + 1] = opening.position[axis] + reach;
    }
    vtkNew<vtkIdList> cells;
    locator->FindCellsWithinBounds(box, cells);
    vtkNew<vtkIdList> corners;
    double farthest = 0.0;
    for (vtkIdType k = 0; k < cells->GetNumberOfIds(); ++k) {
        surface->GetCellPoints(cells->GetId(k), corners);
        bool inside = false;
        double cellFarthest = 0.0;
        for (vtkIdType c = 0; c < corners->GetNumberOfIds(); ++c) {
            double p[3];
            surface->GetPoint(corners->GetId(c), p);
            const double d[3] = {p[0] - opening.position[0], p[1] - opening.position[1], p[2] - opening.position[2]};
            const double along = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
            const double off[3] = {d[0] - along * n[0], d[1] - along * n[1], d[2] - along * n[2]};
            const double offAxis = std::sqrt(off[0] * off[0] + off[1] * off[1] + off[2] * off[2]);
            inside = inside || (offAxis <= opening.radius && std::abs(along) <= wall);
            cellFarthest = std::max(cellFarthest, std::abs(along));
        }
        if (inside) {
            farthest = std::max(farthest, cellFarthest);
        }
    }
    return std::min(farthest, wall);
}

} // namespace

std::vector<PatternPoint> throughWallOpenings(vtkPolyData* surface, std::vector<PatternPoint> openings,
                                              double thickestWall, double clearance)
{
    if (!surface || surface->GetNumberOfCells() == 0 || openings.empty() || thickestWall <= 0.0) {
        return openings;
    }
    vtkNew<vtkCellLocator> locator;
    locator->SetDataSet(surface);
    locator->BuildLocator();
    constexpr double kOwnSkin = 0.01;
    for (PatternPoint& opening : openings) {
        double n[3] = {opening.normal[0], opening.normal[1], opening.normal[2]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length < 1e-9) {
            n[0] = 0.0;
            n[1] = 0.0;
            n[2] = 1.0;
        } else {
            n[0] /= length;
            n[1] /= length;
            n[2] /= length;
        }
        const double back[3] = {-n[0], -n[1], -n[2]};
        const double inward = nearestCrossing(locator, opening.position, back, kOwnSkin, thickestWall);
        const double outward = nearestCrossing(locator, opening.position, n, kOwnSkin, thickestWall);
        double wall = inward;
        double side = -1.0;
        if (outward > 0.0 && (inward < 0.0 || outward < inward)) {
            wall = outward;
            side = 1.0;
        }
        if (wall < 0.0) {
            continue;
        }
        for (int axis = 0; axis < 3; ++axis) {
            opening.position[axis] += side * 0.5 * wall * n[axis];
        }
        const double reach = std::min(std::max(farthestSkinAcross(locator, opening, n, wall),
                                               farthestTriangleInFootprint(surface, locator, opening, n, wall)),
                                      wall);
        opening.halfDepth = std::max(0.5 * wall, reach) + clearance;
    }
    return openings;
}

} // namespace fendral::tools::splint
