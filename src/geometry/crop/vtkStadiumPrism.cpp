/*
 * Evaluates a slot-shaped implicit function in a local frame of axis, up and side vectors. The
 * setters rescale the vector they are given and then rebuild the side vector from the other two.
 * Evaluation projects a point onto that frame and combines a radial with an axial distance.
 */
#include "geometry/crop/vtkStadiumPrism.h"

#include <vtkMath.h>
#include <vtkObjectFactory.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools {

vtkStandardNewMacro(vtkStadiumPrism);

namespace {

// Normalises v in place when it is longer than 1e-12; a shorter vector stays as it is.
void normaliseIfLong(double v[3])
{
    const double length = vtkMath::Norm(v);
    if (length > 1e-12) {
        for (int i = 0; i < 3; ++i) {
            v[i] /= length;
        }
    }
}

} // namespace

vtkStadiumPrism::vtkStadiumPrism()
{
    updateSideVector();
}

void vtkStadiumPrism::updateSideVector()
{
    vtkMath::Cross(Axis, UpVector, SideVector);
    normaliseIfLong(SideVector);
}

void vtkStadiumPrism::SetAxis(double x, double y, double z)
{
    Axis[0] = x;
    Axis[1] = y;
    Axis[2] = z;
    normaliseIfLong(Axis);
    updateSideVector();
    Modified();
}

void vtkStadiumPrism::SetUpVector(double x, double y, double z)
{
    // Subtracting the part along Axis leaves a perpendicular up vector only while Axis has unit
    // length.
    const double along = x * Axis[0] + y * Axis[1] + z * Axis[2];
    UpVector[0] = x - along * Axis[0];
    UpVector[1] = y - along * Axis[1];
    UpVector[2] = z - along * Axis[2];
    normaliseIfLong(UpVector);
    updateSideVector();
    Modified();
}

double vtkStadiumPrism::EvaluateFunction(double x[3])
{
    const double d[3] = {x[0] - Center[0], x[1] - Center[1], x[2] - Center[2]};
    const double u = vtkMath::Dot(d, UpVector);
    const double s = vtkMath::Dot(d, SideVector);
    const double a = vtkMath::Dot(d, Axis);
    // With the default sizes halfStraight is (25 - 4) / 2 = 10.5. A point at u = 12.5, s = a = 0
    // clamps to uc = 10.5, so radial is 2 - 2 = 0, axial is -7.5, and the result 0 puts it on the
    // rounded tip.
    const double halfStraight = std::max((Length - Width) / 2.0, 0.0);
    const double uc = std::clamp(u, -halfStraight, halfStraight);
    const double radial = std::sqrt((u - uc) * (u - uc) + s * s) - Width / 2.0;
    const double axial = std::abs(a) - Depth / 2.0;
    return std::max(radial, axial);
}

void vtkStadiumPrism::EvaluateGradient(double x[3], double gradient[3])
{
    constexpr double kStep = 0.001;
    // Central differences give a blended slope at the creases where max switches branch; a call
    // costs six evaluations.
    for (int i = 0; i < 3; ++i) {
        double ahead[3] = {x[0], x[1], x[2]};
        double behind[3] = {x[0], x[1], x[2]};
        ahead[i] += kStep;
        behind[i] -= kStep;
        gradient[i] = (EvaluateFunction(ahead) - EvaluateFunction(behind)) / (2.0 * kStep);
    }
}

} // namespace fendral::tools
