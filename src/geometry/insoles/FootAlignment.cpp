/*
 * Computes the row-major 4x4 matrices that put a foot scan into its standard pose or turn it about
 * its forward axis. The landmark strategy builds an orthonormal basis from three picked points,
 * writes it as the matrix rows and adds the translation that brings their centroid to the origin.
 * The flip and the rearfoot rotation instead take an existing foot frame and share one helper that
 * keeps the frame's origin fixed. Nothing is stored between calls, and degenerate input ends in a
 * refusal, a fallback axis or zero.
 */
#include "geometry/insoles/FootAlignment.h"

#include "core/i18n/Lang.h"

#include <cmath>

namespace fendral::geometry::insoles {

using core::cross;
using core::dot;
using core::length;
using core::Vec3;

namespace {

// Compared with plain lengths and also with cross products, whose length is twice a triangle's
// area.
constexpr double kAlignDegenerate = 1e-9;

// The matrix is reset as well, so a caller who applies it without reading ok leaves the scan where
// it is.
void refuseAlignment(FootAlignmentResult& result, const char* key)
{
    result.ok = false;
    result.messageKey = key;
    result.message = core::Lang::s(key).toStdString();
    result.matrix = identityMatrix4();
}

// Rotation block r (row-major 3x3) about the axis through the pivot.
Matrix4 rotationAboutPivot(const std::array<double, 9>& r, const Vec3& o)
{
    Matrix4 m = identityMatrix4();
    for (int i = 0; i < 3; ++i) {
        // The translation is o - R o, so the pivot maps to itself: R o + (o - R o) = o.
        double t = o[static_cast<std::size_t>(i)];
        for (int j = 0; j < 3; ++j) {
            m[static_cast<std::size_t>(4 * i + j)] = r[static_cast<std::size_t>(3 * i + j)];
            t -= r[static_cast<std::size_t>(3 * i + j)] * o[static_cast<std::size_t>(j)];
        }
        m[static_cast<std::size_t>(4 * i + 3)] = t;
    }
    return m;
}

Vec3 unitAxisOr(const Vec3& v, const Vec3& fallback)
{
    return length(v) < kAlignDegenerate ? fallback : core::normalized(v);
}

} // namespace

Matrix4 identityMatrix4()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

std::vector<std::string> FootPlaneAlignmentStrategy::pointLabels() const
{
    return {"1. Metatarsal", "5. Metatarsal", "Topuk"};
}

const char* FootPlaneAlignmentStrategy::name() const
{
    return "Ayak Taban Düzlemi";
}

FootAlignmentResult FootPlaneAlignmentStrategy::computeAlignment(const std::vector<Vec3>& points,
                                                                 const Vec3& reference) const
{
    FootAlignmentResult result;
    if (points.size() < 3) {
        refuseAlignment(result, "ort_afo_align_need_3_points");
        return result;
    }
    const Vec3& a = points[0];
    const Vec3& b = points[1];
    const Vec3& c = points[2];
    Vec3 n = cross(b - a, c - a);
    if (length(n) < kAlignDegenerate) {
        refuseAlignment(result, "ort_afo_align_collinear");
        return result;
    }
    core::normalizeInPlace(n);
    const Vec3 g = (a + b + c) * (1.0 / 3.0);
    // The sign of the cross product depends on the order of the points and on the side of the
    // foot, so the reference point decides which normal is up.
    if (dot(reference - g, n) < 0.0) {
        n = n * -1.0;
    }
    Vec3 f = (a + b) * 0.5 - c;
    f = f - n * dot(f, n);
    if (length(f) < kAlignDegenerate) {
        refuseAlignment(result, "ort_afo_align_forward_ambiguous");
        return result;
    }
    core::normalizeInPlace(f);
    // Forward x up in this order, since Y x Z = X; the other order would make the matrix a
    // reflection and mirror the foot.
    Vec3 s = cross(f, n);
    if (length(s) < kAlignDegenerate) {
        s = {0.0, 0.0, 0.0};
    } else {
        core::normalizeInPlace(s);
    }
    const Vec3 rows[3] = {s, f, n};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            result.matrix[4 * i + j] = rows[i][j];
        }
        // Minus the rotated centroid, so g itself lands on (0, 0, 0).
        result.matrix[4 * i + 3] = -dot(rows[i], g);
    }
    result.ok = true;
    result.messageKey = "ort_afo_align_done";
    result.message = core::Lang::s("ort_afo_align_done").toStdString();
    return result;
}

std::unique_ptr<IAfoAlignmentStrategy> createAfoAlignmentStrategy(const std::string& productName)
{
    if (productName == "AFO" || productName == "Insoles") {
        return std::make_unique<FootPlaneAlignmentStrategy>();
    }
    return nullptr;
}

Matrix4 footFlipMatrix(const FootFrame& frame)
{
    const Vec3 u = unitAxisOr(frame.forward, {0.0, 1.0, 0.0});
    std::array<double, 9> r{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            // A half turn is 2 u u^T - I: for u = (0, 1, 0) it gives diag(-1, 1, -1), which keeps
            // y and negates x and z.
            r[3 * i + j] = 2.0 * u[i] * u[j] - (i == j ? 1.0 : 0.0);
        }
    }
    return rotationAboutPivot(r, frame.origin);
}

Matrix4 rearfootRotationMatrix(const FootFrame& frame, double degrees)
{
    const Vec3 u = unitAxisOr(frame.forward, {0.0, 1.0, 0.0});
    // The side's sign goes into the angle, so the matrix stays a proper rotation for both feet.
    const double angle = frame.sideSign(degrees) * M_PI / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1.0 - c;
    const std::array<double, 9> r = {t * u[0] * u[0] + c,        t * u[0] * u[1] - s * u[2], t * u[0] * u[2] + s * u[1],
                                     t * u[0] * u[1] + s * u[2], t * u[1] * u[1] + c,        t * u[1] * u[2] - s * u[0],
                                     t * u[0] * u[2] - s * u[1], t * u[1] * u[2] + s * u[0], t * u[2] * u[2] + c};
    return rotationAboutPivot(r, frame.origin);
}

double distanceFromLandmarkPlane(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p)
{
    const Vec3 n = cross(c - b, a - b);
    const double l = length(n);
    if (l < kAlignDegenerate) {
        return 0.0;
    }
    // Dividing by the normal's length turns the dot product into millimetres; abs drops which side
    // p is on.
    return std::abs(dot(p - (a + b + c) * (1.0 / 3.0), n) / l);
}

Vec3 transformPoint(const Matrix4& m, const Vec3& p)
{
    Vec3 out{};
    for (std::size_t i = 0; i < 3; ++i) {
        out[i] = m[4 * i] * p[0] + m[4 * i + 1] * p[1] + m[4 * i + 2] * p[2] + m[4 * i + 3];
    }
    return out;
}

} // namespace fendral::geometry::insoles
