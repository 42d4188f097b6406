/*
 * Computes the angle at a middle point and the distances between two points, in space or with one
 * coordinate left out. The angles share one dot-product routine that takes two or three
 * dimensions.
 */
#include "geometry/measure/MeasureAngles.h"

#include <algorithm>
#include <cmath>

namespace fendral::geometry::measure {

namespace {

constexpr double kMinAngleSide = 1e-9;

std::optional<double> measuredAngleBetween(const double* u, const double* v, int dimensions)
{
    double dot = 0.0;
    double uu = 0.0;
    double vv = 0.0;
    for (int i = 0; i < dimensions; ++i) {
        dot += u[i] * v[i];
        uu += u[i] * u[i];
        vv += v[i] * v[i];
    }
    const double lu = std::sqrt(uu);
    const double lv = std::sqrt(vv);
    // Tested for each projection separately: if a lies straight above b along z, angleXY is absent
    // while angle3d can still have a value.
    if (lu < kMinAngleSide || lv < kMinAngleSide) {
        return std::nullopt;
    }
    // Rounding can push the cosine of parallel sides slightly past 1, where acos would return NaN.
    return std::acos(std::clamp(dot / (lu * lv), -1.0, 1.0)) * 180.0 / 3.14159265358979323846;
}

// first and second are the coordinate indices that are kept, so 0 and 2 give the XZ plane.
std::optional<double> projectedPlaneAngle(const std::array<double, 3>& a, const std::array<double, 3>& b,
                                          const std::array<double, 3>& c, int first, int second)
{
    const double u[2] = {a[first] - b[first], a[second] - b[second]};
    const double v[2] = {c[first] - b[first], c[second] - b[second]};
    return measuredAngleBetween(u, v, 2);
}

} // namespace

MeasuredAngles computeAngles(const std::array<double, 3>& a, const std::array<double, 3>& b,
                             const std::array<double, 3>& c)
{
    MeasuredAngles angles;
    const double u[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    const double v[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    angles.angle3d = measuredAngleBetween(u, v, 3);
    angles.angleXY = projectedPlaneAngle(a, b, c, 0, 1);
    angles.angleYZ = projectedPlaneAngle(a, b, c, 1, 2);
    angles.angleXZ = projectedPlaneAngle(a, b, c, 0, 2);
    return angles;
}

PlaneDistances planeDistances(const std::array<double, 3>& first, const std::array<double, 3>& last)
{
    const double dx = last[0] - first[0];
    const double dy = last[1] - first[1];
    const double dz = last[2] - first[2];
    // The order follows the fields yz, xz, xy: a difference of (3, 4, 0) gives 4, 3 and 5.
    return {std::sqrt(dy * dy + dz * dz), std::sqrt(dx * dx + dz * dz), std::sqrt(dx * dx + dy * dy)};
}

} // namespace fendral::geometry::measure
