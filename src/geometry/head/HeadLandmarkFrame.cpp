/*
 * Builds head frames from two ear points and a nasion, and applies and checks 4 x 4 matrices. One
 * frame sets its y axis square to the ear line, the other aims its anterior straight at the
 * nasion. The ear shift is measured in the second, while the upright check moves surface triangles
 * into the first. Landmarks that span no frame give an empty optional, which those two
 * measurements turn into a default result. No state is kept between calls.
 */
#include "geometry/head/HeadLandmarkFrame.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>

namespace fendral::geometry::head {

namespace {

Vec3 sub(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double norm(const Vec3& a)
{
    return std::sqrt(dot(a, a));
}

} // namespace

std::optional<Matrix4> landmarkHeadFrame(const Vec3& leftEar, const Vec3& rightEar, const Vec3& nasion)
{
    const Vec3 earAxis = sub(rightEar, leftEar);
    const double earDistance = norm(earAxis);
    // The negated comparison also turns away NaN coordinates, before the division by the distance.
    if (!(earDistance > 1e-6)) {
        return std::nullopt;
    }
    const Vec3 x{earAxis[0] / earDistance, earAxis[1] / earDistance, earAxis[2] / earDistance};
    const Vec3 origin{0.5 * (leftEar[0] + rightEar[0]), 0.5 * (leftEar[1] + rightEar[1]),
                      0.5 * (leftEar[2] + rightEar[2])};
    Vec3 forward = sub(nasion, origin);
    const double along = dot(forward, x);
    // Removes the part of forward that runs along the ear line. With ears at x = -70 and 70 and
    // the nasion at (5, 90, 0), along is 5 and forward becomes (0, 90, 0).
    forward = {forward[0] - along * x[0], forward[1] - along * x[1], forward[2] - along * x[2]};
    const double forwardLength = norm(forward);
    if (!(forwardLength > 1e-6 * std::max(1.0, earDistance))) {
        return std::nullopt;
    }
    const Vec3 y{forward[0] / forwardLength, forward[1] / forwardLength, forward[2] / forwardLength};
    const Vec3 z = cross(x, y);
    Matrix4 m{};
    const Vec3* axes[3] = {&x, &y, &z};
    // The axes form the rows, so the product projects a point onto them. The last column moves the
    // ear midpoint to zero: for origin (10, 0, 0) and x = (1, 0, 0) it is -10.
    for (int row = 0; row < 3; ++row) {
        const Vec3& axis = *axes[row];
        m[4 * row + 0] = axis[0];
        m[4 * row + 1] = axis[1];
        m[4 * row + 2] = axis[2];
        m[4 * row + 3] = -dot(axis, origin);
    }
    m[15] = 1.0;
    return m;
}

std::optional<PatientHeadFrame> patientHeadFrame(const Vec3& leftEar, const Vec3& rightEar, const Vec3& nasion)
{
    const Vec3 earAxis = sub(rightEar, leftEar);
    const double earDistance = norm(earAxis);
    const Vec3 origin{0.5 * (leftEar[0] + rightEar[0]), 0.5 * (leftEar[1] + rightEar[1]),
                      0.5 * (leftEar[2] + rightEar[2])};
    const Vec3 forward = sub(nasion, origin);
    const double forwardLength = norm(forward);
    const Vec3 normal = cross(earAxis, forward);
    // This length is ear distance times forward length times the sine of the angle between them,
    // so it vanishes when the three points are in line.
    const double normalLength = norm(normal);
    // The nasion on the ear line (or the ears together) leaves no plane.
    if (!(earDistance > 1e-6) || !(normalLength > 1e-6 * earDistance * std::max(1.0, forwardLength))) {
        return std::nullopt;
    }
    // A normal above the limit implies that forward has length too, so the divisions below cannot
    // be by zero.
    PatientHeadFrame frame;
    frame.origin = origin;
    frame.anterior = {forward[0] / forwardLength, forward[1] / forwardLength, forward[2] / forwardLength};
    frame.up = {normal[0] / normalLength, normal[1] / normalLength, normal[2] / normalLength};
    // Anterior and up are unit vectors at right angles, so right needs no scaling. It always leans
    // towards the right ear, which keeps the ear shift's angle between -90 and 90 degrees.
    frame.right = cross(frame.anterior, frame.up);
    return frame;
}

EarShift earShiftOfLandmarks(const Vec3& leftEar, const Vec3& rightEar, const Vec3& nasion)
{
    const std::optional<PatientHeadFrame> frame = patientHeadFrame(leftEar, rightEar, nasion);
    if (!frame) {
        return {};
    }
    const Vec3 earAxis = sub(rightEar, leftEar);
    EarShift shift;
    shift.valid = true;
    shift.shiftMm = dot(earAxis, frame->anterior);
    // With ears at (-70, -5, 0) and (70, 5, 0) and the nasion at (0, 90, 0), the shift is 10 mm
    // and the angle atan2(10, 140), about 4.1 degrees.
    shift.angleDeg = std::atan2(shift.shiftMm, dot(earAxis, frame->right)) * 180.0 / 3.14159265358979323846;
    return shift;
}

MidlineCheck midlineCheck(const Vec3& leftEar, const Vec3& rightEar, const Vec3& nasion)
{
    MidlineCheck check;
    check.earDistanceDifference = std::abs(norm(sub(nasion, leftEar)) - norm(sub(nasion, rightEar)));
    // Distances of 118 and 111 mm differ by 7 and warn; a difference of exactly the limit does
    // not.
    check.warning = check.earDistanceDifference > kMidlineWarnLimitMm;
    return check;
}

LandmarkSidesCheck landmarkSidesCheck(const Vec3& leftEar, const Vec3& rightEar, const Vec3& nasion, vtkPolyData* head)
{
    LandmarkSidesCheck check;
    const std::optional<Matrix4> frame = landmarkHeadFrame(leftEar, rightEar, nasion);
    if (!frame || head == nullptr || head->GetPoints() == nullptr || head->GetPolys() == nullptr) {
        return check;
    }
    const double earDistance = norm(sub(rightEar, leftEar));
    const double reach2 = earDistance * earDistance;
    vtkPoints* points = head->GetPoints();
    double area = 0.0;
    double weightedHeight = 0.0;
    auto addTriangle = [&](vtkIdType a, vtkIdType b, vtkIdType c) {
        Vec3 p[3];
        const vtkIdType ids[3] = {a, b, c};
        for (int k = 0; k < 3; ++k) {
            double q[3];
            points->GetPoint(ids[k], q);
            p[k] = transformPoint(*frame, {q[0], q[1], q[2]});
        }
        const Vec3 centre{(p[0][0] + p[1][0] + p[2][0]) / 3.0, (p[0][1] + p[1][1] + p[2][1]) / 3.0,
                          (p[0][2] + p[1][2] + p[2][2]) / 3.0};
        // The frame's origin is the ear midpoint, so this is the squared distance from it. A
        // triangle counts whole or not at all, by its centre.
        if (dot(centre, centre) > reach2) {
            return;
        }
        const double triangleArea = 0.5 * norm(cross(sub(p[1], p[0]), sub(p[2], p[0])));
        area += triangleArea;
        weightedHeight += triangleArea * centre[2];
    };
    vtkCellArray* polys = head->GetPolys();
    const auto cells = vtk::TakeSmartPointer(polys->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        vtkIdList* cell = cells->GetCurrentCell();
        for (vtkIdType k = 2; k < cell->GetNumberOfIds(); ++k) {
            addTriangle(cell->GetId(0), cell->GetId(k - 1), cell->GetId(k));
        }
    }
    // No triangle within reach, or only ones without area, leaves the result undecided and avoids
    // dividing by zero.
    if (!(area > 0.0)) {
        return check;
    }
    check.centreHeightMm = weightedHeight / area;
    // For ears 140 mm apart the limit is -7 mm: a centre at -5 is still upright, one at -9 is
    // upside down.
    check.sides = check.centreHeightMm < -kLandmarkSidesMarginShare * earDistance ? LandmarkSides::UpsideDown
                                                                                  : LandmarkSides::Upright;
    return check;
}

Matrix4 identityMatrix()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Applied to a point, the product acts as b first and then a, so the order of the arguments
// matters.
Matrix4 multiply(const Matrix4& a, const Matrix4& b)
{
    Matrix4 r{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += a[4 * i + k] * b[4 * k + j];
            }
            r[4 * i + j] = sum;
        }
    }
    return r;
}

// Takes the point's fourth coordinate as 1 and ignores the bottom row, so m must be affine.
Vec3 transformPoint(const Matrix4& m, const Vec3& p)
{
    return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3], m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7],
            m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]};
}

bool isIdentity(const Matrix4& m, double tolerance)
{
    const Matrix4 identity = identityMatrix();
    for (std::size_t i = 0; i < 16; ++i) {
        // Written as a negated comparison so that a NaN element fails.
        if (!(std::abs(m[i] - identity[i]) <= tolerance)) {
            return false;
        }
    }
    return true;
}

bool isRigid(const Matrix4& m, double tolerance)
{
    // This has to come first: the checks below reject with "greater than", which is false for NaN
    // and would let it through.
    for (double value : m) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    if (std::abs(m[12]) > tolerance || std::abs(m[13]) > tolerance || std::abs(m[14]) > tolerance ||
        std::abs(m[15] - 1.0) > tolerance) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) {
                // Multiplies rows i and j: each row must have length 1 and be square to the
                // others.
                sum += m[4 * i + k] * m[4 * j + k];
            }
            if (std::abs(sum - (i == j ? 1.0 : 0.0)) > tolerance) {
                return false;
            }
        }
    }
    const Vec3 r0{m[0], m[1], m[2]};
    const Vec3 r1{m[4], m[5], m[6]};
    const Vec3 r2{m[8], m[9], m[10]};
    // A mirror such as diag(-1, 1, 1) also has orthonormal rows; only the sign of the determinant
    // tells it from a rotation.
    return dot(cross(r0, r1), r2) > 0.0;
}

void transformPolyDataPoints(vtkPolyData* polyData, const Matrix4& m)
{
    if (polyData == nullptr || polyData->GetPoints() == nullptr) {
        return;
    }
    vtkPoints* points = polyData->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const Vec3 q = transformPoint(m, {p[0], p[1], p[2]});
        points->SetPoint(i, q[0], q[1], q[2]);
    }
    // SetPoint does not update the modification time, so without this call cached bounds and
    // downstream filters would keep using the old positions.
    points->Modified();
    polyData->Modified();
}

} // namespace fendral::geometry::head
