#pragma once

#include "viewport/GizmoReadoutStrategies.h"

#include <vtkSmartPointer.h>

#include <memory>
#include <vector>

class vtkProp;
class vtkRenderer;
class vtkTextActor;

namespace fendral::viewport {

class OverlayRendererBinding;

// What every gizmo read-out shares: a strategy deciding what is shown, a centred bold label,
// an overlay renderer binding, and a redraw only when the shown values change. Subclasses
// draw the figure beside the label. GUI thread only.
class GizmoReadoutOverlay {
public:
    virtual ~GizmoReadoutOverlay();
    GizmoReadoutOverlay(const GizmoReadoutOverlay&) = delete;
    GizmoReadoutOverlay& operator=(const GizmoReadoutOverlay&) = delete;

    // Draws in an overlay renderer of its own above the scene renderer.
    void attachToRenderer(vtkRenderer* sceneRenderer);
    void detach();

    void showValue(int axis);
    // The delta is in the strategy's unit (degrees, millimetres).
    void addDelta(int axis, double delta);
    void hide();
    // Returns whether anything changed.
    bool refresh();

    vtkTextActor* label() const;
    vtkRenderer* renderer() const;
    vtkRenderer* ownRenderer() const;

protected:
    explicit GizmoReadoutOverlay(std::unique_ptr<IGizmoReadoutStrategy> strategy);

    // Puts the subclass's props, then the label, under one binding; call once from the constructor.
    void bindProps(std::vector<vtkProp*> props);
    OverlayRendererBinding& binding() const { return *binding_; }

    // Called only when the shown values changed.
    virtual void drawReadout(const GizmoReadout& readout) = 0;

private:
    std::unique_ptr<IGizmoReadoutStrategy> strategy_;
    vtkSmartPointer<vtkTextActor> label_;
    std::unique_ptr<OverlayRendererBinding> binding_;
    GizmoReadout lastShown_;
};

} // namespace fendral::viewport
