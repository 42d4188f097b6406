#pragma once

#include <vtkType.h>

#include <array>
#include <functional>
#include <vector>

namespace fendral::geometry::sculpt {

// s(t) = 6t^5 - 15t^4 + 10t^3: rises from 0 at t = 0 to 1 at t = 1 with flat ends.
double smootherstep(double t);

// Radial weight of a point at distance d from a brush of radius r: 0 from r outwards,
// 1 at the centre, 1 - s(d / r) in between.
double radialFalloff(double distance, double radius);

// Weight of the transition zone: full up to x1, nothing from x2 on (or when x1 and x2 meet),
// 1 - s(t^k) in between with t the position between x1 and x2.
double parametricFalloff(double d, double x1, double x2, double k);

// One brush of the sculpt panel: what it paints (mask, regions), how it reshapes and in which
// colour it shows. A plain record; the sculpt tools read and write its fields directly.
struct Brush {
    // A marked area: its vertex ids and the centroid of those vertices (mm).
    struct Region {
        std::vector<vtkIdType> ids;
        std::array<double, 3> centroid{0.0, 0.0, 0.0};
    };

    enum Type { Raise = 0, Carve = 1, Smooth = 2 };

    Brush(float size, double strength);

    float size = 10.0f;
    double strength = 0.0;
    int index = 0;
    std::function<double(double distance, double radius)> falloff = radialFalloff;
    std::function<double(double d, double x1, double x2, double k)> parametricFalloff = sculpt::parametricFalloff;
    int r = 255;
    int g = 0;
    int b = 0;
    std::vector<Region> regions;
    // Paint weight per mesh vertex; a vertex is marked from 0.5 on.
    std::vector<float> mask;
    int type = Raise;
    float transitionMultiplier = 0.001f;
    int smoothingPasses = 5;
    float bandMultiplier = 1.5f;
    double x1 = 0.0;
    double x2 = 1.0;
    double k = 1.0;
};

} // namespace fendral::geometry::sculpt
