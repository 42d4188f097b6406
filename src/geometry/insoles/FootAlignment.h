#pragma once

#include "core/geometry/Vec3.h"
#include "geometry/insoles/FootGeometry.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace fendral::geometry::insoles {

// The rigid motion that brings a foot scan into its standard pose, shared by the AFO and
// insole alignment: the plantar plane through the three landmarks on XY, their centroid at
// the origin, the top of the foot towards +Z, the forefoot towards +Y. Pure; any thread.

using Matrix4 = std::array<double, 16>; // row-major homogeneous

Matrix4 identityMatrix4();

struct FootAlignmentResult {
    bool ok = false;
    std::string messageKey; // translation key of the outcome
    std::string message; // its translated text (UTF-8)
    Matrix4 matrix = identityMatrix4();
};

class IAfoAlignmentStrategy {
public:
    virtual ~IAfoAlignmentStrategy() = default;
    virtual int requiredPointCount() const = 0;
    virtual std::vector<std::string> pointLabels() const = 0;
    virtual const char* name() const = 0;
    // points: first metatarsal head, fifth metatarsal head, heel (more are ignored);
    // reference: a point inside the foot (the scan's centroid) that ends up above the plane.
    virtual FootAlignmentResult computeAlignment(const std::vector<core::Vec3>& points,
                                                 const core::Vec3& reference) const = 0;
};

// Refuses (identity, ok false) with "ort_afo_align_need_3_points", "ort_afo_align_collinear"
// or "ort_afo_align_forward_ambiguous"; succeeds with "ort_afo_align_done".
class FootPlaneAlignmentStrategy : public IAfoAlignmentStrategy {
public:
    int requiredPointCount() const override { return 3; }
    std::vector<std::string> pointLabels() const override;
    const char* name() const override;
    FootAlignmentResult computeAlignment(const std::vector<core::Vec3>& points,
                                         const core::Vec3& reference) const override;
};

// A foot-plane strategy for exactly "AFO" or "Insoles", otherwise none.
std::unique_ptr<IAfoAlignmentStrategy> createAfoAlignmentStrategy(const std::string& productName);

// The half turn about the frame's forward axis through the heel: sole and top change places,
// the heel stays.
Matrix4 footFlipMatrix(const FootFrame& frame);

// The rotation by `degrees` about the frame's forward axis through the heel, signed so the
// same angle turns a left foot the mirror way (positive = varus).
Matrix4 rearfootRotationMatrix(const FootFrame& frame, double degrees);

// Distance of p from the plane through a, b, c (measured from their centroid); 0 when the
// three are collinear.
double distanceFromLandmarkPlane(const core::Vec3& a, const core::Vec3& b, const core::Vec3& c, const core::Vec3& p);

core::Vec3 transformPoint(const Matrix4& m, const core::Vec3& p);

} // namespace fendral::geometry::insoles
