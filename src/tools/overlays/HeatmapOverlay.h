#pragma once

#include "tools/overlays/HeatmapColours.h"

#include <QObject>
#include <QTimer>

#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

class vtkActor;
class vtkLookupTable;
class vtkPolyData;
class vtkPolyDataMapper;
class vtkProp3D;
class vtkRenderer;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::tools::overlays {

// What tells the three heat maps apart: the point array they colour, their full opacity and
// their colour table.
struct HeatmapStyle {
    const char* arrayName = "";
    double baseOpacity = 1.0;
    OverlayRgba (*entryColour)(int entry) = nullptr;
};

// A translucent second actor drawn over the model and coloured by one point array that a
// local brush tool fills while the user paints; after a stroke it fades out over 3 seconds.
// The pipeline is built once, on the first show; show, setRangeMax and the fade steps cost
// O(1) (the array is mapped when the view renders). GUI thread only.
class HeatmapOverlay : public QObject {
    Q_OBJECT

public:
    static constexpr int kFadeIntervalMs = 40;
    static constexpr double kFadeDurationMs = 3000.0;

    ~HeatmapOverlay() override;

    // Draws the polydata's array in the renderer, placed like the model actor (when given).
    // The actor stays hidden until setRangeMax. No effect for a null renderer or polydata.
    void show(vtkRenderer* renderer, vtkPolyData* polyData, vtkProp3D* modelActor);
    // Shows the overlay at full opacity with the array's values mapped over 0..value.
    // Stops a running fade; does not render.
    void setRangeMax(double value);
    void startFade();
    void hide();
    // One fade tick; the fade timer runs it every kFadeIntervalMs.
    void fadeStep();

    // Where fade steps and hide ask the view for a frame; the owning tool sets it.
    core::EventBus* bus = nullptr;

    // The overlay's own pipeline, null until the first show.
    vtkActor* overlayActor() const;
    vtkPolyDataMapper* overlayMapper() const;
    vtkLookupTable* overlayLookupTable() const;
    double opacity() const { return currentOpacity_; }
    bool isFading() const { return fadeTimer_.isActive(); }

protected:
    HeatmapOverlay(const HeatmapStyle& style, QObject* parent);

private:
    void ensurePipeline();
    void applyOpacity();
    void requestFrame();

    HeatmapStyle style_;
    vtkSmartPointer<vtkLookupTable> lookupTable_;
    vtkSmartPointer<vtkPolyDataMapper> mapper_;
    vtkSmartPointer<vtkActor> actor_;
    vtkWeakPointer<vtkRenderer> renderer_;
    QTimer fadeTimer_;
    double baseOpacity_;
    double currentOpacity_;
};

} // namespace fendral::tools::overlays
