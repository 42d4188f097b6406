#pragma once

#include <array>

namespace fendral::tools::helmet {

// The space a lid lock seat takes in a split shell, in the seat's own frame. Wall samples
// inside a box are left out of the wall-thickness check: the seat's pocket is thin on purpose.
struct LidSeatBox {
    std::array<double, 3> origin{0.0, 0.0, 0.0}; // the seat position
    std::array<double, 3> axisU{1.0, 0.0, 0.0}; // unit axes of the seat frame
    std::array<double, 3> axisV{0.0, 1.0, 0.0};
    std::array<double, 3> axisW{0.0, 0.0, 1.0};
    double halfU = 0.0;
    double halfV = 0.0;
    double wMin = 0.0;
    double wMax = 0.0;

    bool contains(const double q[3]) const
    {
        const double d[3] = {q[0] - origin[0], q[1] - origin[1], q[2] - origin[2]};
        const double u = d[0] * axisU[0] + d[1] * axisU[1] + d[2] * axisU[2];
        const double v = d[0] * axisV[0] + d[1] * axisV[1] + d[2] * axisV[2];
        const double w = d[0] * axisW[0] + d[1] * axisW[1] + d[2] * axisW[2];
        return (u < 0.0 ? -u : u) <= halfU && (v < 0.0 ? -v : v) <= halfV && wMin <= w && w <= wMax;
    }
};

} // namespace fendral::tools::helmet
