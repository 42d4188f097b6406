#pragma once

#include <array>
#include <optional>

namespace fendral::geometry::measure {

// The angle at vertex b between the rays to a and c, in degrees, in space and projected on
// the three coordinate planes (XY transverse, YZ sagittal, XZ coronal). A value is absent
// when one of its two sides is shorter than 1e-9.
struct MeasuredAngles {
    std::optional<double> angle3d;
    std::optional<double> angleXY;
    std::optional<double> angleYZ;
    std::optional<double> angleXZ;
};

MeasuredAngles computeAngles(const std::array<double, 3>& a, const std::array<double, 3>& b,
                             const std::array<double, 3>& c);

// Straight distances between two points without one component each: YZ drops x, XZ drops
// y, XY drops z.
struct PlaneDistances {
    double yz = 0.0;
    double xz = 0.0;
    double xy = 0.0;
};

PlaneDistances planeDistances(const std::array<double, 3>& first, const std::array<double, 3>& last);

} // namespace fendral::geometry::measure
