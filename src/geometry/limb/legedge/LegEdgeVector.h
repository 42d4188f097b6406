#pragma once

// The vector arithmetic of the leg edge curl geometry: the shared Vec3 and a few helpers of
// its own. Header only, no state.

#include "core/geometry/Vec3.h"

namespace fendral::geometry::legedge {

using core::cross;
using core::dot;
using core::length;
using core::Vec3;

inline Vec3 add(const Vec3& a, const Vec3& b)
{
    return a + b;
}

inline Vec3 sub(const Vec3& a, const Vec3& b)
{
    return a - b;
}

inline Vec3 scale(const Vec3& a, double s)
{
    return a * s;
}

// a / |a| when |a| exceeds minLength, else the fallback.
inline Vec3 normalisedOr(const Vec3& a, const Vec3& fallback, double minLength = 1e-12)
{
    const double l = length(a);
    return l > minLength ? a * (1.0 / l) : fallback;
}

// Distance from p to the segment a-b; a segment of (almost) no length is its first point.
inline double pointSegmentDistance(const Vec3& p, const Vec3& a, const Vec3& b)
{
    const Vec3 ab = b - a;
    const double ab2 = dot(ab, ab);
    double t = ab2 <= 1e-18 ? 0.0 : dot(p - a, ab) / ab2;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    return length(p - (a + ab * t));
}

} // namespace fendral::geometry::legedge
