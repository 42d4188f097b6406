/*
 * Supplies the falloff curves that turn a distance into a brush weight, both built on the same
 * quintic step, and the brush's constructor.
 */
#include "geometry/sculpt/Brush.h"

#include <cmath>

namespace fendral::geometry::sculpt {

double smootherstep(double t)
{
    return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}

double radialFalloff(double distance, double radius)
{
    // Tested before the centre, so a radius of 0 gives 0 even at distance 0 and the division below
    // never sees it.
    if (radius <= distance) {
        return 0.0;
    }
    if (distance <= 0.0) {
        return 1.0;
    }
    return 1.0 - smootherstep(distance / radius);
}

double parametricFalloff(double d, double x1, double x2, double k)
{
    if (d <= x1) {
        return 1.0;
    }
    if (d >= x2 || std::abs(x2 - x1) < 1e-9) {
        return 0.0;
    }
    // With x1 = 0.2, x2 = 0.8 and d = 0.5, t is 0.5 and so is the weight; k = 2 makes t 0.25 and
    // the weight about 0.90.
    double t = (d - x1) / (x2 - x1);
    if (k != 1.0) {
        t = std::pow(t, k);
    }
    return 1.0 - smootherstep(t);
}

Brush::Brush(float brushSize, double brushStrength)
    : size(brushSize)
    , strength(brushStrength)
{ }

} // namespace fendral::geometry::sculpt
