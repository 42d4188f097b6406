/*
 * Estimates how far a head is turned about the vertical axis from the line between its rearmost
 * and foremost points, then converts the angle into a front-back offset across the head's width.
 */
#include "reports/cranial/EarShift.h"

#include "reports/cranial/ExtremePoints.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace fendral::reports::cranialreport::internal {

TpdEstimate estimateTpd(const vtkSmartPointer<vtkPolyData>& head, double headHeightMm, double widthMm)
{
    TpdEstimate estimate;
    // The negated comparisons also reject NaN.
    if (!head || head->GetNumberOfPoints() == 0 || !(headHeightMm >= 30.0) || !(widthMm >= 60.0))
        return estimate;
    // A height of 120 mm gives a band from 12 to 90 mm; the 5 mm floor acts only below a height of
    // 50 mm.
    const double zLow = std::max(5.0, 0.10 * headHeightMm);
    const double zHigh = 0.75 * headHeightMm;
    const PointFilter inBand = [&](const std::array<double, 3>& p) { return p[2] >= zLow && p[2] <= zHigh; };
    const std::array<double, 3> origin{0.0, 0.0, 0.35 * headHeightMm};
    std::array<double, 3> front{}, back{};
    if (!extremePointsCentroid(head, {0.0, 1.0, 0.0}, 15, origin, inBand, front) ||
        !extremePointsCentroid(head, {0.0, -1.0, 0.0}, 15, origin, inBand, back))
        return estimate;
    const double dx = front[0] - back[0];
    const double dy = front[1] - back[1];
    if (std::hypot(dx, dy) < 40.0)
        return estimate;
    // Measured from +y: dx = 10 and dy = 180 give about 3.2 degrees, and a width of 150 mm then an
    // offset of about 8.3 mm.
    const double angle = std::atan2(dx, dy);
    const double angleDeg = angle * 180.0 / M_PI;
    if (std::abs(angleDeg) > 25.0)
        return estimate;
    estimate.valid = true;
    estimate.angleDeg = angleDeg;
    estimate.offsetMm = std::abs(std::sin(angle) * widthMm);
    estimate.rightForward = dx > 0.0;
    return estimate;
}

} // namespace fendral::reports::cranialreport::internal
