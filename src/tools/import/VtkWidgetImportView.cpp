#include "tools/import/VtkWidgetImportView.h"

#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <vtkRenderer.h>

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

void VtkWidgetImportView::frameBounds(const double bounds[6])
{
    viewport::RenderingHandler* handler = widget_ ? widget_->mainRenderingHandler() : nullptr;
    if (vtkRenderer* renderer = handler ? handler->renderer() : nullptr) {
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
