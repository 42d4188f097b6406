/*
 * Passes the import step's HUD text, camera and scene requests on to the 3D view widget; without a
 * widget a call does nothing or returns null. Only the framing of a box is worked out here: the
 * active camera is first turned to the wanted side, then the renderer fits the box along that
 * direction, so the order of the two steps matters.
 */
#include "tools/import/VtkWidgetImportView.h"

#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <vtkCamera.h>
#include <vtkMath.h>
#include <vtkRenderer.h>

#include <cmath>

namespace fendral::tools {

VtkWidgetImportView::VtkWidgetImportView(viewport::VtkWidget* widget)
    : widget_(widget)
{ }

void VtkWidgetImportView::setHudInfoMessage(const QString& key, const QString& html)
{
    if (widget_) {
        widget_->setHudInfoMessage(key, html);
    }
}

void VtkWidgetImportView::resetCameraToScene()
{
    if (widget_) {
        widget_->resetCameraToScene();
    }
}

// viewFrom points from the box's centre towards the camera and may have any length. Null or a zero
// vector keeps the present direction and only fits the box.
void VtkWidgetImportView::frameBounds(const double bounds[6], const double* viewFrom)
{
    viewport::RenderingHandler* handler = widget_ ? widget_->mainRenderingHandler() : nullptr;
    if (vtkRenderer* renderer = handler ? handler->renderer() : nullptr) {
        vtkCamera* camera = renderer->GetActiveCamera();
        const double length = viewFrom ? std::sqrt(vtkMath::Dot(viewFrom, viewFrom)) : 0.0;
        if (camera && length > 0.0) {
            const double centre[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2,
                                      (bounds[4] + bounds[5]) / 2};
            const double distance = camera->GetDistance();
            camera->SetFocalPoint(centre);
            camera->SetPosition(centre[0] + viewFrom[0] / length * distance,
                                centre[1] + viewFrom[1] / length * distance,
                                centre[2] + viewFrom[2] / length * distance);
            double up[3];
            camera->GetViewUp(up);
            // up has unit length, so the dot product is length times the cosine of the angle
            // between the two. With viewFrom (0, 0, 2) and up (0, 0, 1) it is 2, above the limit
            // of 1.9, and the cross product with the X axis makes (0, 2, 0) the new up.
            if (std::abs(vtkMath::Dot(up, viewFrom)) > 0.95 * length) {
                // Looking along the old up direction: any perpendicular will do.
                double other[3] = {1.0, 0.0, 0.0};
                // A view along X would give a cross product near zero with the X axis, so Y takes
                // its place.
                if (std::abs(viewFrom[0]) > 0.9 * length) {
                    other[0] = 0.0;
                    other[1] = 1.0;
                }
                vtkMath::Cross(viewFrom, other, up);
                camera->SetViewUp(up);
            }
            camera->OrthogonalizeViewUp();
        }
        double copy[6] = {bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5]};
        renderer->ResetCamera(copy);
        renderer->ResetCameraClippingRange();
    }
}

mesh::ISceneView* VtkWidgetImportView::sceneView()
{
    return widget_ ? widget_->sceneView() : nullptr;
}

} // namespace fendral::tools
