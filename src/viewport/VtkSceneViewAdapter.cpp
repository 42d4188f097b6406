/*
 * Lets mesh code draw in a 3D view without knowing the widget behind it. The handler, renderer and
 * window are looked up on each call, so before setup or without a widget the methods do nothing
 * and hasProp gives false. Adding, removing or centring draws nothing by itself; the caller
 * follows with render().
 */
#include "viewport/VtkSceneViewAdapter.h"

#include "mesh/InteractiveRenderThrottle.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkProp.h>
#include <vtkRenderer.h>

namespace fendral::viewport {

VtkSceneViewAdapter::VtkSceneViewAdapter(VtkWidget* widget)
    : widget_(widget)
{ }

vtkRenderer* VtkSceneViewAdapter::mainRenderer() const
{
    RenderingHandler* handler = widget_ ? widget_->mainRenderingHandler() : nullptr;
    return handler ? handler->renderer() : nullptr;
}

void VtkSceneViewAdapter::render()
{
    vtkRenderWindow* window = widget_ ? widget_->renderWindow() : nullptr;
    if (!window) {
        return;
    }
    mesh::InteractiveRenderThrottle& throttle = mesh::InteractiveRenderThrottle::instance();
    // While the throttle is active the window renders directly, at the pace renderIfDue allows;
    // otherwise requests merge into the next paint.
    if (throttle.active()) {
        throttle.renderIfDue(window);
    } else {
        widget_->requestFrame();
    }
}

void VtkSceneViewAdapter::addProp(vtkProp* prop)
{
    if (vtkRenderer* renderer = mainRenderer(); prop && renderer) {
        renderer->AddActor(prop);
    }
}

void VtkSceneViewAdapter::removeProp(vtkProp* prop)
{
    if (vtkRenderer* renderer = mainRenderer(); prop && renderer) {
        renderer->RemoveActor(prop);
    }
}

bool VtkSceneViewAdapter::hasProp(vtkProp* prop)
{
    vtkRenderer* renderer = mainRenderer();
    return prop && renderer && renderer->HasViewProp(prop);
}

void VtkSceneViewAdapter::centerOn(const double bounds[6])
{
    vtkRenderer* renderer = mainRenderer();
    vtkCamera* camera = renderer ? renderer->GetActiveCamera() : nullptr;
    if (!camera || !bounds) {
        return;
    }
    double focal[3];
    double position[3];
    camera->GetFocalPoint(focal);
    camera->GetPosition(position);
    const double centre[3] = {(bounds[0] + bounds[1]) / 2.0, (bounds[2] + bounds[3]) / 2.0,
                              (bounds[4] + bounds[5]) / 2.0};
    camera->SetFocalPoint(centre[0], centre[1], centre[2]);
    // Keeps the offset from focal point to camera, so viewing direction and distance stay. With
    // focal (0,0,0), position (0,0,100) and a centre of (5,5,5), the camera moves to (5,5,105).
    camera->SetPosition(centre[0] + position[0] - focal[0], centre[1] + position[1] - focal[1],
                        centre[2] + position[2] - focal[2]);
    renderer->ResetCameraClippingRange();
}

} // namespace fendral::viewport
