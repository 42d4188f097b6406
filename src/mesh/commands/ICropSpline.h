#pragma once

class vtkPoints;
class vtkProp;

namespace fendral::mesh {

// What the marker command needs of the workspace's crop spline (support tool 0).
class ICropSpline {
public:
    virtual ~ICropSpline() = default;

    // With more than one point: takes them as the control points and resamples the curve.
    virtual void setControlPoints(vtkPoints* points) = 0;
    // The sampled curve shown in the 3D view.
    virtual vtkProp* actor() const = 0;
};

} // namespace fendral::mesh
