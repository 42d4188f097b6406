/*
 * Supplies the flange geometry with componentwise vector arithmetic on doubles, and with a
 * normalisation that falls back to a given vector for degenerate input.
 */
#pragma once

#include "tools/limb/flange/FlangeEdgeSelection.h"

#include <cmath>

// Small 3-vector arithmetic shared by the flange geometry.

namespace fendral::tools::flange {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr Vec3 kUp{0.0, 0.0, 1.0};

inline Vec3 operator+(const Vec3& a, const Vec3& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

inline Vec3 operator-(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

inline Vec3 operator*(double s, const Vec3& a)
{
    return {s * a[0], s * a[1], s * a[2]};
}

inline double dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Right-handed product, so swapping a and b flips the sign: x cross y gives (0, 0, 1), y cross x
// gives (0, 0, -1).
inline Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline double norm(const Vec3& a)
{
    return std::sqrt(dot(a, a));
}

inline bool isFinite(const Vec3& a)
{
    return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]);
}

// a normalised, or fallback when a is not longer than minLength (or not finite).
inline Vec3 normalizedOr(const Vec3& a, const Vec3& fallback, double minLength = 1e-9)
{
    const double length = norm(a);
    // The negated comparison also catches a NaN length. An infinite length needs its own test,
    // because 1 / length would then be 0.
    if (!(length > minLength) || !std::isfinite(length)) {
        return fallback;
    }
    return (1.0 / length) * a;
}

} // namespace fendral::tools::flange
