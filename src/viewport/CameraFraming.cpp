#include "viewport/CameraFraming.h"

#include <algorithm>
#include <cmath>

namespace fendral::viewport {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNearestDistance = 1.0;

} // namespace

double framingDistance(const double bounds[6], double viewAngleDegrees, double aspect)
{
    const double dx = bounds[1] - bounds[0];
    const double dy = bounds[3] - bounds[2];
    const double dz = bounds[5] - bounds[4];
    const double radius = 0.5 * std::sqrt(dx * dx + dy * dy + dz * dz);
    const double vertical = std::clamp(viewAngleDegrees, 1.0, 179.0) * kPi / 180.0;
    const double widthOverHeight = aspect > 0.0 ? aspect : 1.0;
    // A view narrower than it is tall sees less across than up and down.
    const double narrower =
        widthOverHeight < 1.0 ? 2.0 * std::atan(std::tan(vertical / 2.0) * widthOverHeight) : vertical;
    const double distance = radius / std::sin(narrower / 2.0);
    return std::isfinite(distance) && distance > kNearestDistance ? distance : kNearestDistance;
}

} // namespace fendral::viewport
