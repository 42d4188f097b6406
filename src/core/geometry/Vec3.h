#pragma once

#include <array>
#include <cmath>

namespace fendral::core {

// A point or direction in 3D as plain doubles, with the few operations the geometry kernels
// and the viewport share. Header-only; every function is pure.
using Vec3 = std::array<double, 3>;

inline Vec3 operator+(const Vec3& a, const Vec3& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

inline Vec3 operator-(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

inline Vec3 operator*(const Vec3& a, double s)
{
    return {a[0] * s, a[1] * s, a[2] * s};
}

inline Vec3 operator*(double s, const Vec3& a)
{
    return a * s;
}

inline double dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline double length(const Vec3& a)
{
    return std::sqrt(dot(a, a));
}

inline double distance(const Vec3& a, const Vec3& b)
{
    return length(a - b);
}

// Divides by the length and returns it; leaves the vector unchanged when the length is 0
// (or not a number), so a degenerate direction stays zero instead of turning into NaNs.
inline double normalizeInPlace(Vec3& a)
{
    const double l = length(a);
    if (l > 0.0) {
        a = a * (1.0 / l);
    }
    return l;
}

// The unit vector along a; the zero vector for a zero vector.
inline Vec3 normalized(Vec3 a)
{
    normalizeInPlace(a);
    return a;
}

} // namespace fendral::core

// Vec3 is an alias of a standard type: argument-dependent lookup does not find its operators
// from another subsystem, ordinary lookup through fendral does.
namespace fendral {
using core::operator+;
using core::operator-;
using core::operator*;
} // namespace fendral
