#pragma once

#include "viewport/InputTiming.h"

#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

class vtkActor2D;
class vtkPolyDataMapper2D;
class vtkRegularPolygonSource;
class vtkRenderer;

namespace fendral::viewport {

// Screen radius in pixels of a brush of worldRadius seen by a perspective camera at
// distance with the given view angle (degrees) in a viewport viewportHeightPx high.
double brushScreenRadius(double worldRadius, double viewportHeightPx, double distance, double viewAngleDegrees);

// The circle that shows a brush's reach on screen: a 64-sided outline drawn as a 2D actor
// in a renderer, sized from the brush's world radius and the camera. GUI thread only.
struct BrushCursor {
    explicit BrushCursor(double initialWorldRadius = 0.0)
        : worldRadius(initialWorldRadius)
    { }

    // Builds the circle in the colour and opacity, hidden, and adds it to the renderer.
    void attach(vtkRenderer* target, double red, double green, double blue, double opacity);
    // Recomputes the on-screen radius from the world radius and the renderer's camera.
    void updateRadius();
    void setVisible(bool visible);

    vtkSmartPointer<vtkRegularPolygonSource> source;
    vtkSmartPointer<vtkPolyDataMapper2D> mapper;
    vtkSmartPointer<vtkActor2D> actor;
    vtkWeakPointer<vtkRenderer> renderer;
    double worldRadius = 0.0;
    bool visible = false;
    // Limits idle re-renders while the circle follows the cursor.
    input_timing::RateGate renderGate;
};

} // namespace fendral::viewport
