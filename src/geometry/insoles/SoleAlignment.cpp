/*
 * Builds the rigid 4 x 4 motion that lays three foot markers flat and turns the foot to a fixed
 * heading. Matrices are row-major with the translation in elements 3, 7 and 11, and a product
 * applies its right factor first. The motion is composed of a tilt and a turn about the same
 * centre and then a shift along z, each one measured on the markers as the steps before it left
 * them.
 */
#include "geometry/insoles/SoleAlignment.h"

#include <algorithm>
#include <cmath>

namespace fendral::geometry::insoles {

using core::Vec3;

namespace {

constexpr double kPi = 3.14159265358979323846;

Matrix4 soleTranslation(const Vec3& t)
{
    Matrix4 m = identityMatrix4();
    m[3] = t[0];
    m[7] = t[1];
    m[11] = t[2];
    return m;
}

// Rotation by `radians` about the unit axis (right-handed).
Matrix4 soleRotation(const Vec3& axis, double radians)
{
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const double t = 1.0 - c;
    const double x = axis[0];
    const double y = axis[1];
    const double z = axis[2];
    return {t * x * x + c,
            t * x * y - s * z,
            t * x * z + s * y,
            0.0, //
            t * x * y + s * z,
            t * y * y + c,
            t * y * z - s * x,
            0.0, //
            t * x * z - s * y,
            t * y * z + s * x,
            t * z * z + c,
            0.0, //
            0.0,
            0.0,
            0.0,
            1.0};
}

// Read from right to left: the centre moves to the origin, the turn acts there, and the centre
// moves back, so the centre itself stays fixed.
Matrix4 soleAbout(const Vec3& centre, const Matrix4& turn)
{
    return multiplyMatrix4(soleTranslation(centre), multiplyMatrix4(turn, soleTranslation(centre * -1.0)));
}

} // namespace

Matrix4 multiplyMatrix4(const Matrix4& a, const Matrix4& b)
{
    Matrix4 out{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += a[static_cast<std::size_t>(r * 4 + k)] * b[static_cast<std::size_t>(k * 4 + c)];
            }
            out[static_cast<std::size_t>(r * 4 + c)] = sum;
        }
    }
    return out;
}

// The inverse of p' = R p + t is R^T p' - R^T t. A transpose inverts only a pure rotation, so the
// matrix must hold no scale or shear.
Matrix4 invertRigidMatrix4(const Matrix4& m)
{
    Matrix4 out = identityMatrix4();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out[static_cast<std::size_t>(r * 4 + c)] = m[static_cast<std::size_t>(c * 4 + r)];
        }
    }
    for (int r = 0; r < 3; ++r) {
        double t = 0.0;
        for (int c = 0; c < 3; ++c) {
            t -= out[static_cast<std::size_t>(r * 4 + c)] * m[static_cast<std::size_t>(c * 4 + 3)];
        }
        out[static_cast<std::size_t>(r * 4 + 3)] = t;
    }
    return out;
}

std::optional<Matrix4> soleAlignmentMatrix(const Vec3& h, const Vec3& f, const Vec3& l, const Vec3& centre,
                                           const Vec3& inside, bool invert)
{
    Vec3 n = core::cross(f - h, l - h);
    if (core::length(n) < 1e-8) {
        return std::nullopt;
    }
    core::normalizeInPlace(n);
    // The cross product's sign follows the side of the foot (first and fifth heads swap
    // places between a left and a right foot); the foot itself tells which way is away from it.
    if (core::dot(n, inside - h) > 0.0) {
        n = n * -1.0;
    }
    const double s = invert ? 1.0 : -1.0;
    const Vec3 target{0.0, 0.0, s};
    Vec3 axis = core::cross(n, target);
    const double c = std::clamp(core::dot(n, target), -1.0, 1.0);
    const double angle = std::acos(c);
    Matrix4 m = identityMatrix4();
    if (core::length(axis) > 1e-8 && angle * 180.0 / kPi > 1e-6) {
        core::normalizeInPlace(axis);
        m = soleAbout(centre, soleRotation(axis, angle));
    } else if (c < 0.0) {
        // A normal exactly opposite the target gives a zero cross product and so no axis; half a
        // turn about x serves, as would any axis across z.
        m = soleAbout(centre, soleRotation({1.0, 0.0, 0.0}, kPi));
    }
    Vec3 th = transformPoint(m, h);
    Vec3 tf = transformPoint(m, f);
    Vec3 tl = transformPoint(m, l);
    Vec3 d = (tf + tl) * 0.5 - th;
    d[2] = 0.0;
    if (core::length(d) > 1e-8) {
        core::normalizeInPlace(d);
        // With s = -1 and d = (1, 0), phi = atan2(-1, -0) = -90 degrees, which turns +x onto -y;
        // with s = 1 it is +90 degrees and +x goes to +y.
        const double phi = std::atan2(s * d[0], s * d[1]);
        if (std::abs(phi * 180.0 / kPi) > 1e-6) {
            m = multiplyMatrix4(soleAbout(centre, soleRotation({0.0, 0.0, 1.0}, phi)), m);
            th = transformPoint(m, h);
            tf = transformPoint(m, f);
            tl = transformPoint(m, l);
        }
    }
    return multiplyMatrix4(soleTranslation({0.0, 0.0, -(th[2] + tf[2] + tl[2]) / 3.0}), m);
}

} // namespace fendral::geometry::insoles
