#pragma once

#include "core/geometry/Vec3.h"
#include "viewport/GizmoReadoutOverlay.h"

#include <vtkSmartPointer.h>

#include <memory>

class vtkActor;
class vtkRenderer;

namespace fendral::viewport {

// The angle read-out of a rotation gizmo drag: a translucent pie slice facing the viewer
// with a tick every 5 degrees and a "12.5°" label, drawn above the scene. What it says
// comes from its strategy. Redraws only when the shown values change. Owned by its tool;
// GUI thread only.
class RotationAngleOverlay : public GizmoReadoutOverlay {
public:
    RotationAngleOverlay(std::unique_ptr<IRotationAngleDisplayStrategy> strategy, double radius);

    // Draws in a renderer owned by someone else (null: nowhere).
    void setRenderer(vtkRenderer* renderer);

    // Places the slice at a centre for a rotation axis with a radius; ignored for null
    // vectors, a radius not above 0 or an axis shorter than 1e-9.
    void setAnchor(const double* center, const double* axis, double radius);

    vtkActor* fill() const;
    vtkActor* outline() const;
    bool anchored() const { return anchored_; }
    double radius() const { return radius_; }

private:
    void drawReadout(const GizmoReadout& readout) override;
    void drawSlice(const GizmoReadout& readout);

    double radius_ = 7.6;
    bool anchored_ = false;
    core::Vec3 anchorCenter_{0.0, 0.0, 0.0};
    core::Vec3 anchorAxis_{0.0, 0.0, 1.0};
    vtkSmartPointer<vtkActor> fill_;
    vtkSmartPointer<vtkActor> outline_;
};

} // namespace fendral::viewport
