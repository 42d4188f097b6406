#pragma once

#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include <array>
#include <cstdint>

class vtkActor;
class vtkRenderer;

namespace fendral::mesh {

// Six translation arrows (+x, -x, +y, -y, +z, -z) standing just outside a target actor's
// bounds, pointing away from its centre, shown in one renderer. The head-clinical code shows
// it; the axes handler rebuilds it after a translation. GUI thread only.
class AxesTranslationGizmo {
public:
    AxesTranslationGizmo();
    ~AxesTranslationGizmo();

    // Shows the arrows around the target in the renderer.
    void attach(vtkRenderer* renderer, vtkActor* target);
    // Re-creates the arrows around the target's current bounds: arrow length
    // max(15, 0.7 x the largest half-extent), each 0.12 x that half-extent off the box.
    void rebuild();
    // Shifts the centre and every arrow by step along the axis (0 x, 1 y, 2 z).
    void moveBy(int axis, double step);
    // Removes the arrows from the renderer and forgets renderer and arrows.
    void detach();
    // It has a renderer and its first arrow actor.
    bool isShown() const;

    vtkRenderer* renderer() const;
    vtkActor* targetActor() const;
    const std::array<vtkSmartPointer<vtkActor>, 6>& arrowActors() const { return arrows_; }
    double arrowLength() const { return arrowLength_; }
    const double* centre() const { return centre_; }

    // -1 when no arrow is selected.
    std::int32_t selectedAxis = -1;

private:
    void removeArrows();

    vtkWeakPointer<vtkRenderer> renderer_;
    vtkSmartPointer<vtkActor> target_;
    std::array<vtkSmartPointer<vtkActor>, 6> arrows_;
    double centre_[3] = {0.0, 0.0, 0.0};
    double arrowLength_ = 0.0;
};

} // namespace fendral::mesh
