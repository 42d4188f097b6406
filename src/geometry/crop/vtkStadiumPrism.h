#pragma once

#include <vtkImplicitFunction.h>

namespace fendral::tools {

// A slot: a stadium (a rectangle with half-circle ends) of Length tip to tip along the up
// vector and Width across the side vector, extruded Depth along the axis and centred on
// Center. Negative inside, 0 on the faces, positive outside (exact along the faces; beyond
// the rims the larger of the radial and axial distances, not the Euclidean one).
// Set the axis first and the up vector second: the up vector is made perpendicular to the
// axis when it is set.
class vtkStadiumPrism : public vtkImplicitFunction {
public:
    static vtkStadiumPrism* New();
    vtkTypeMacro(vtkStadiumPrism, vtkImplicitFunction);

    using vtkImplicitFunction::EvaluateFunction;
    double EvaluateFunction(double x[3]) override;
    void EvaluateGradient(double x[3], double gradient[3]) override;

    vtkSetVector3Macro(Center, double);
    vtkGetVector3Macro(Center, double);
    vtkSetMacro(Length, double);
    vtkGetMacro(Length, double);
    vtkSetMacro(Width, double);
    vtkGetMacro(Width, double);
    vtkSetMacro(Depth, double);
    vtkGetMacro(Depth, double);
    vtkGetVector3Macro(Axis, double);
    vtkGetVector3Macro(UpVector, double);
    vtkGetVector3Macro(SideVector, double);

    void SetAxis(double x, double y, double z);
    void SetUpVector(double x, double y, double z);

protected:
    vtkStadiumPrism();
    ~vtkStadiumPrism() override = default;

private:
    vtkStadiumPrism(const vtkStadiumPrism&) = delete;
    void operator=(const vtkStadiumPrism&) = delete;

    void updateSideVector();

    double Center[3] = {0.0, 0.0, 0.0};
    double Axis[3] = {0.0, 0.0, 1.0};
    double UpVector[3] = {1.0, 0.0, 0.0};
    double SideVector[3] = {0.0, 1.0, 0.0};
    double Length = 25.0;
    double Width = 4.0;
    double Depth = 15.0;
};

} // namespace fendral::tools
