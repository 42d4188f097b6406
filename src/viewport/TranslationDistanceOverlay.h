#pragma once

#include "viewport/GizmoReadoutStrategies.h"
#include "viewport/Vec3.h"

#include <vtkSmartPointer.h>

#include <memory>

class OverlayRendererBinding;
class vtkActor;
class vtkRenderer;
class vtkTextActor;

// The distance read-out of a translation gizmo drag: a ruler from the drag origin along
// the drag direction with end caps, ticks and a "12.0 mm" label beside it, drawn above
// the scene. Redraws only when the shown values change. Owned by its tool; GUI thread only.
class TranslationDistanceOverlay {
public:
    explicit TranslationDistanceOverlay(std::unique_ptr<ITranslationDistanceDisplayStrategy> strategy);
    ~TranslationDistanceOverlay();
    TranslationDistanceOverlay(const TranslationDistanceOverlay&) = delete;
    TranslationDistanceOverlay& operator=(const TranslationDistanceOverlay&) = delete;

    void attachToRenderer(vtkRenderer* sceneRenderer);
    void detach();

    // Ignored for null vectors, a size not above 0 or a direction shorter than 1e-9.
    void setAnchor(const double* origin, const double* direction, double size);

    void showValue(int axis);
    void addDelta(int axis, double millimetres);
    void hide();
    bool refresh();

    vtkTextActor* label() const;
    vtkActor* ruler() const;
    vtkRenderer* renderer() const;
    vtkRenderer* ownRenderer() const;
    bool anchored() const { return anchored_; }

private:
    void drawRuler(const GizmoReadout& readout);
    void hideRuler();

    std::unique_ptr<ITranslationDistanceDisplayStrategy> strategy_;
    bool anchored_ = false;
    Vec3 origin_{0.0, 0.0, 0.0};
    Vec3 direction_{1.0, 0.0, 0.0};
    double size_ = 8.0;
    vtkSmartPointer<vtkTextActor> label_;
    vtkSmartPointer<vtkActor> ruler_;
    std::unique_ptr<OverlayRendererBinding> binding_;
    GizmoReadout lastShown_;
};
