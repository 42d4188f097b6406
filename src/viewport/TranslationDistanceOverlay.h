#pragma once

#include "core/geometry/Vec3.h"
#include "viewport/GizmoReadoutOverlay.h"

#include <vtkSmartPointer.h>

#include <memory>

class vtkActor;

namespace fendral::viewport {

// The distance read-out of a translation gizmo drag: a ruler from the drag origin along
// the drag direction with end caps, ticks and a "12.0 mm" label beside it, drawn above
// the scene. Redraws only when the shown values change. Owned by its tool; GUI thread only.
class TranslationDistanceOverlay : public GizmoReadoutOverlay {
public:
    explicit TranslationDistanceOverlay(std::unique_ptr<ITranslationDistanceDisplayStrategy> strategy);

    // Ignored for null vectors, a size not above 0 or a direction shorter than 1e-9.
    void setAnchor(const double* origin, const double* direction, double size);

    vtkActor* ruler() const;
    bool anchored() const { return anchored_; }

private:
    void drawReadout(const GizmoReadout& readout) override;
    void hideRuler();

    bool anchored_ = false;
    core::Vec3 origin_{0.0, 0.0, 0.0};
    core::Vec3 direction_{1.0, 0.0, 0.0};
    double size_ = 8.0;
    vtkSmartPointer<vtkActor> ruler_;
};

} // namespace fendral::viewport
