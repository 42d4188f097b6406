/*
 * Builds small surfaces of known size and position for alignment tests, together with measuring
 * helpers and a simple aligner. The builders return detached copies, so a test can change the
 * points in place without a VTK pipeline writing over them. StandInAligner passes the work on to
 * alignToPrincipalAxes, but only between a successful activate and a deactivate.
 */
#pragma once

#include "workspace/IPrincipalAxesAligner.h"
#include "workspace/PrincipalAxesAlignment.h"

#include <vtkCubeSource.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkTriangleFilter.h>

#include <array>
#include <cmath>

using namespace fendral;

namespace fendral::test {

// A triangulated ellipsoid with the given semi-axes along x, y and z, centred at the origin.
inline vtkSmartPointer<vtkPolyData> ellipsoid(double a, double b, double c, int resolution = 40)
{
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    // With a unit radius the scale factors below are the semi-axes themselves.
    sphere->SetRadius(1.0);
    sphere->SetThetaResolution(resolution);
    sphere->SetPhiResolution(resolution);
    auto scale = vtkSmartPointer<vtkTransform>::New();
    scale->Scale(a, b, c);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputConnection(sphere->GetOutputPort());
    filter->SetTransform(scale);
    filter->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(filter->GetOutput());
    return result;
}

// The surface turned by the angles (degrees, about x, then y, then z) and moved by t.
inline vtkSmartPointer<vtkPolyData> turned(vtkPolyData* surface, double ax, double ay, double az,
                                           std::array<double, 3> t = {0.0, 0.0, 0.0})
{
    auto transform = vtkSmartPointer<vtkTransform>::New();
    // With PostMultiply the operations take effect in the order they are called. In VTK's default
    // order the translation would act first and the rotations would then swing the moved surface
    // around the origin.
    transform->PostMultiply();
    transform->RotateX(ax);
    transform->RotateY(ay);
    transform->RotateZ(az);
    transform->Translate(t.data());
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(surface);
    filter->SetTransform(transform);
    filter->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(filter->GetOutput());
    return result;
}

inline vtkSmartPointer<vtkPolyData> box(double x0, double x1, double y0, double y1, double z0, double z1)
{
    auto cube = vtkSmartPointer<vtkCubeSource>::New();
    cube->SetBounds(x0, x1, y0, y1, z0, z1);
    // The cube source makes quads; the filter splits them into triangles.
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(cube->GetOutputPort());
    triangles->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(triangles->GetOutput());
    return result;
}

// Sizes along the world axes, so a tilted surface reports its enclosing box and not its own
// lengths.
inline std::array<double, 3> extents(vtkPolyData* surface)
{
    double b[6];
    surface->GetBounds(b);
    return {b[1] - b[0], b[3] - b[2], b[5] - b[4]};
}

// Compares point by point, in order and without a tolerance, so a rounding difference in one
// coordinate already gives false. Cells are not compared. Neither pointer may be null.
inline bool samePoints(vtkPolyData* a, vtkPolyData* b)
{
    if (a->GetNumberOfPoints() != b->GetNumberOfPoints())
        return false;
    for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i) {
        double p[3];
        double q[3];
        a->GetPoint(i, p);
        b->GetPoint(i, q);
        if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2])
            return false;
    }
    return true;
}

// The alignment tool as the tests need it: principal axes while active.
class StandInAligner : public workspace::IPrincipalAxesAligner {
public:
    // With activatable set to false the call returns normally but leaves the aligner inactive, and
    // applying the alignment then does nothing. Callers have to ask isActive() to find out.
    void activate() override { active = activatable; }
    void deactivate() override { active = false; }
    bool isActive() const override { return active; }
    void applyPrincipalAxesAlignment(vtkPolyData* polyData) override
    {
        if (active)
            workspace::alignToPrincipalAxes(widerEndUp, polyData);
    }
    void setWiderEndUp(bool on) override { widerEndUp = on; }

    bool activatable = true;
    bool active = false;
    bool widerEndUp = false;
};

} // namespace fendral::test
