#include "tools/splint/ThroughWall.h"

#include <vtkCellLocator.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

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
        opening.halfDepth = 0.5 * wall + clearance;
    }
    return openings;
}

} // namespace fendral::tools::splint
