#pragma once

#include <vector>

namespace fendral::ui {

// A smooth profile over the normalised position 0…1: a few control points joined by a
// monotone piecewise cubic Hermite curve (it never overshoots between points), clamped to
// a value range and optionally periodic (position x and x + 1 are the same place).
// A plain value: copy it freely. valueAt scans the points linearly and allocates
// nothing; curves hold a handful of points. Not synchronised; share only const copies.
struct BendingCurve {
    struct Point {
        double x = 0.0;
        double y = 0.0;
    };

    std::vector<Point> points;
    bool periodic = false;
    double minValue = -1e30;
    double maxValue = 1e30;

    // Two points (0, value) and (1, value); the value is stored as given.
    static BendingCurve flat(double value, double minValue, double maxValue, bool periodic);

    // Clamps every x into [0, 1] and every y into the limits, orders the points by x and,
    // for a periodic curve whose points reach both ends, gives both ends their mean value.
    void normalize();

    // Value at position x, always within [minValue, maxValue]. Needs ordered points
    // (see normalize).
    double valueAt(double x) const;

    // v clamped to the limits; when the limits are crossed the maximum wins.
    double limit(double v) const;
};

// v clamped to [minValue, maxValue]; when the limits are crossed the maximum wins.
double limitToRange(double v, double minValue, double maxValue);

} // namespace fendral::ui
