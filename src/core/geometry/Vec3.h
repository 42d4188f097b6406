#pragma once

#include <array>
#include <cmath>

// Small vector helpers for the viewport's pure geometry.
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

// Divides by the length and returns it; leaves the vector unchanged when the length is 0.
inline double normalizeInPlace(Vec3& a)
{
    const double l = length(a);
    if (l > 0.0) {
        a = a * (1.0 / l);
    }
    return l;
}
