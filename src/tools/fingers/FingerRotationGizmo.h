#pragma once

#include "core/geometry/Vec3.h"
#include "viewport/IFingerRotationGizmo.h"

#include <vtkSmartPointer.h>

#include <array>

class vtkActor;
class vtkCellPicker;
class vtkRenderer;

namespace fendral::tools::fingers {

// Ring colours of the three rotation axes (also the angle box field colours).
extern const std::array<std::array<double, 3>, 3> kFingerGizmoColours;

// One tube ring of the given radius around the axis through the centre.
vtkSmartPointer<vtkActor> makeGizmoRing(const core::Vec3& centre, const core::Vec3& axis, double radius,
                                        const std::array<double, 3>& colour);

// Three rings around a segment's pivot, one per rotation axis; tells which ring lies under a
// display position (only the rings are picked). GUI thread only.
class FingerRotationGizmo : public viewport::IFingerRotationGizmo {
public:
    FingerRotationGizmo();
    ~FingerRotationGizmo() override;

    void show(vtkRenderer* renderer, const core::Vec3& centre, const std::array<core::Vec3, 3>& axes, double radius);
    // Uses the remembered renderer when given none (and then forgets it).
    void hide(vtkRenderer* renderer);
    void highlightPart(int part);
    int pickPart(int x, int y, vtkRenderer* renderer) override;

    bool visible() const { return visible_; }
    vtkActor* ring(int axis) const;

private:
    std::array<vtkSmartPointer<vtkActor>, 3> rings_;
    vtkSmartPointer<vtkCellPicker> picker_;
    bool visible_ = false;
    vtkRenderer* renderer_ = nullptr;
};

} // namespace fendral::tools::fingers
