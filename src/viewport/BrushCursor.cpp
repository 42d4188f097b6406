/*
 * Draws the brush outline as a 2D actor whose radius is in pixels. attach() must come first, and
 * updateRadius() has to be called again whenever the brush size, camera or viewport changes, since
 * nothing here watches them.
 */
#include "viewport/BrushCursor.h"

#include <vtkActor2D.h>
#include <vtkCamera.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkProperty2D.h>
#include <vtkRegularPolygonSource.h>
#include <vtkRenderer.h>

#include <cmath>

namespace fendral::viewport {

double brushScreenRadius(double worldRadius, double viewportHeightPx, double distance, double viewAngleDegrees)
{
    // The denominator is the world height visible at that distance. With a 90 degree angle,
    // distance 100 and a viewport 800 high it is 200, so a world radius of 10 becomes 40 pixels.
    const double halfAngle = viewAngleDegrees * 3.14159265358979323846 / 360.0;
    const double denominator = 2.0 * distance * std::tan(halfAngle);
    if (denominator <= 0.0) {
        return worldRadius;
    }
    return worldRadius * viewportHeightPx / denominator;
}

void BrushCursor::attach(vtkRenderer* target, double red, double green, double blue, double opacity)
{
    source = vtkSmartPointer<vtkRegularPolygonSource>::New();
    source->SetNumberOfSides(64);
    // A starting size that lasts until updateRadius() runs.
    source->SetRadius(50.0);
    source->SetCenter(0.0, 0.0, 0.0);
    source->SetNormal(0.0, 0.0, 1.0);
    source->GeneratePolygonOff();
    source->Update();
    mapper = vtkSmartPointer<vtkPolyDataMapper2D>::New();
    mapper->SetInputConnection(source->GetOutputPort());
    actor = vtkSmartPointer<vtkActor2D>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(red, green, blue);
    actor->GetProperty()->SetOpacity(opacity);
    actor->GetProperty()->SetLineWidth(2.0f);
    actor->VisibilityOff();
    visible = false;
    renderer = target;
    if (target) {
        target->AddActor2D(actor);
    }
}

void BrushCursor::updateRadius()
{
    // The renderer is a weak pointer and turns null once the renderer is destroyed.
    if (!source || !renderer) {
        return;
    }
    double radius = worldRadius;
    // GetActiveCamera() would create a camera if there were none, so without one the world radius
    // is used directly as pixels.
    if (renderer->IsActiveCameraCreated()) {
        vtkCamera* camera = renderer->GetActiveCamera();
        radius = brushScreenRadius(worldRadius, renderer->GetSize()[1], camera->GetDistance(), camera->GetViewAngle());
    }
    source->SetRadius(radius);
    source->Update();
}

void BrushCursor::setVisible(bool on)
{
    // Before attach() only the flag is recorded, and attach() resets it to hidden.
    visible = on;
    if (actor) {
        actor->SetVisibility(on ? 1 : 0);
    }
}

} // namespace fendral::viewport
