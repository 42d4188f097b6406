#include "tools/region/RegionMarkerLoop.h"

#include "geometry/crop/CropSplineShape.h"
#include "tools/crop/CropMarkerCommands.h"

#include <vtkPoints.h>

#include <algorithm>
#include <limits>

namespace fendral::tools {

namespace {

double squaredDistance(const core::Vec3& a, const core::Vec3& b)
{
    const core::Vec3 d = a - b;
    return core::dot(d, d);
}

} // namespace

double firstMarkerSpacing(const std::vector<core::Vec3>& centres)
{
    if (centres.size() < 2) {
        return 0.0;
    }
    double smallest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < centres.size(); ++i) {
        smallest = std::min(smallest, squaredDistance(centres.front(), centres[i]));
    }
    return std::sqrt(smallest);
}

bool withinClosingReach(const std::vector<core::Vec3>& centres, const core::Vec3& point, double reach)
{
    if (centres.size() < 3) {
        return false;
    }
    const double limit = reach * firstMarkerSpacing(centres);
    return squaredDistance(point, centres.front()) <= limit * limit;
}

LoopPressAction loopPressAction(const std::vector<core::Vec3>& centres, bool closed, const core::Vec3& point)
{
    if (closed) {
        return {LoopPressAction::Insert, geometry::crop::findLoopInsertIndex(centres, point)};
    }
    if (withinClosingReach(centres, point, kLoopCloseReach)) {
        return {LoopPressAction::Close, 0};
    }
    return {LoopPressAction::Insert, static_cast<int>(centres.size())};
}

std::vector<core::Vec3> loopMarkerCentres(const mesh::MarkerHandler& markers)
{
    return crop::markerCentres(markers);
}

void fillPoints(vtkPoints* points, const std::vector<core::Vec3>& centres)
{
    points->SetNumberOfPoints(static_cast<vtkIdType>(centres.size()));
    for (std::size_t i = 0; i < centres.size(); ++i) {
        points->SetPoint(static_cast<vtkIdType>(i), centres[i].data());
    }
}

} // namespace fendral::tools
