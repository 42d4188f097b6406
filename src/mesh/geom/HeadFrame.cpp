/*
 * Builds the head's axes from landmarks by cross products, with helpers for angles and named view
 * directions. Degenerate input yields zero vectors or a fixed value instead of a division by zero.
 */
#include "mesh/geom/HeadFrame.h"

#include <algorithm>
#include <cmath>

namespace fendral::mesh::geom {

core::Vec3 unitOrZero(const core::Vec3& v)
{
    const double l = core::length(v);
    return l < 1e-12 ? core::Vec3{0.0, 0.0, 0.0} : v * (1.0 / l);
}

AxisFrame computeHeadFrame(const core::Vec3& leftEar, const core::Vec3& rightEar, const core::Vec3& front,
                           const core::Vec3& hint, double tolerance)
{
    AxisFrame frame;
    frame.origin = (leftEar + rightEar) * 0.5;
    // With ears at (-1,0,0) and (1,0,0) and front (0,1,0), up is (0,0,1), front (0,1,0) and side
    // (1,0,0).
    core::Vec3 up = unitOrZero(core::cross(rightEar - leftEar, front - leftEar));
    if (core::dot(hint - leftEar, up) < -tolerance) {
        up = up * -1.0;
    }
    const core::Vec3 toFront = front - frame.origin;
    frame.up = up;
    // Taking out the part along up makes front perpendicular to it; side comes last because it
    // depends on both.
    frame.front = unitOrZero(toFront - up * core::dot(toFront, up));
    frame.side = unitOrZero(core::cross(frame.front, up));
    return frame;
}

double angleBetweenDeg(const core::Vec3& a, const core::Vec3& b)
{
    const double la = core::length(a);
    const double lb = core::length(b);
    if (la < 1e-12 || lb < 1e-12) {
        return 180.0;
    }
    // Rounding can push the quotient just past 1, where acos gives NaN.
    const double c = std::clamp(core::dot(a, b) / (la * lb), -1.0, 1.0);
    return std::acos(c) * 180.0 / 3.14159265358979323846;
}

std::optional<NamedHeadView> namedHeadView(const std::string& name)
{
    static const std::pair<const char*, NamedHeadView> kViews[] = {
        {"front", {{0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}}, {"back", {{0.0, -1.0, 0.0}, {0.0, 0.0, 1.0}}},
        {"right", {{1.0, 0.0, 0.0}, {0.0, 0.0, 1.0}}}, {"left", {{-1.0, 0.0, 0.0}, {0.0, 0.0, 1.0}}},
        {"top", {{0.0, 0.0, 1.0}, {0.0, 1.0, 0.0}}},
    };
    // The match is exact, case included.
    for (const auto& [key, view] : kViews)
        if (name == key)
            return view;
    return std::nullopt;
}

} // namespace fendral::mesh::geom
