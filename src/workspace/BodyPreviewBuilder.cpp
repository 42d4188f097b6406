/*
 * Creates and tears down the preview's mesh copy, mapper and actor as one unit.
 */
#include "workspace/BodyPreviewBuilder.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

namespace fendral::workspace {

void buildBodyPreview(viewport::VtkWidget::BodyPreview& preview, vtkPolyData* surface, vtkRenderer* renderer)
{
    if (!surface || !renderer)
        return;
    // Takes the previous actor out of the renderer before its pointer is overwritten; otherwise
    // the renderer would go on holding it.
    clearBodyPreview(preview, renderer);
    preview.polyData = vtkSmartPointer<vtkPolyData>::New();
    // The copy keeps later edits of the surface out of the preview.
    preview.polyData->DeepCopy(surface);
    preview.mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    preview.mapper->SetInputData(preview.polyData);
    preview.actor = vtkSmartPointer<vtkActor>::New();
    preview.actor->SetMapper(preview.mapper);
    vtkProperty* property = preview.actor->GetProperty();
    property->SetInterpolationToPhong();
    property->SetColor(0.92, 0.82, 0.76);
    property->SetOpacity(0.55);
    property->SetAmbient(0.35);
    property->SetDiffuse(0.65);
    property->SetSpecular(0.1);
    property->SetSpecularPower(30.0);
    preview.actor->PickableOff();
    preview.actor->DragableOff();
    preview.actor->VisibilityOff();
    renderer->AddActor(preview.actor);
    preview.available = true;
}

void clearBodyPreview(viewport::VtkWidget::BodyPreview& preview, vtkRenderer* renderer)
{
    // Removal has to come before the pointers are reset. A repeated call finds no actor and
    // changes nothing, and without a renderer the members are still released.
    if (preview.actor && renderer)
        renderer->RemoveActor(preview.actor);
    preview.actor = nullptr;
    preview.mapper = nullptr;
    preview.polyData = nullptr;
    preview.available = false;
}

} // namespace fendral::workspace
