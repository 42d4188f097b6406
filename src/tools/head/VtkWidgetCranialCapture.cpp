/*
 * Aims the main 3D view's camera at a head mesh from preset directions and takes pictures of
 * chosen props on white. The presets only place the camera and refit its clipping range; drawing
 * is left to render or to the capture. A capture saves the background and the visibility of the
 * props in the scene, changes them, draws and reads one frame, and restores them within the same
 * call. The camera stays as the last preset or the user left it.
 */
#include "tools/head/VtkWidgetCranialCapture.h"

#include "mesh/geom/HeadFrame.h"
#include "tools/helmet/ReportViewCapture.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkProp.h>
#include <vtkPropCollection.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace fendral::tools {

namespace {

vtkRenderer* mainRendererOf(viewport::VtkWidget* view)
{
    viewport::RenderingHandler* rendering = view ? view->mainRenderingHandler() : nullptr;
    return rendering ? rendering->renderer() : nullptr;
}

} // namespace

VtkWidgetCranialCapture::VtkWidgetCranialCapture(viewport::VtkWidget* view)
    : view_(view)
{ }

vtkCamera* VtkWidgetCranialCapture::activeCamera()
{
    vtkRenderer* renderer = mainRendererOf(view_);
    // GetActiveCamera would create a camera where there is none, so its existence is checked
    // first.
    return renderer && renderer->IsActiveCameraCreated() ? renderer->GetActiveCamera() : nullptr;
}

void VtkWidgetCranialCapture::render()
{
    if (view_)
        view_->requestFrame();
}

void VtkWidgetCranialCapture::applyNamedCameraView(vtkPolyData* mesh, const QString& key)
{
    // Any key that starts with "slice" gets the top view and never reaches the named views.
    if (key.startsWith(QLatin1String("slice"))) {
        setStandardTopView(mesh);
        return;
    }
    vtkCamera* camera = activeCamera();
    const std::optional<mesh::geom::NamedHeadView> named = mesh::geom::namedHeadView(key.toStdString());
    if (!mesh || !camera || !named)
        return;
    double centre[3];
    mesh->GetCenter(centre);
    // GetLength is the diagonal of the bounding box: a diagonal of 300 puts the camera 450 from
    // the centre.
    const double distance = 3.0 * 0.5 * mesh->GetLength();
    // The top view switches to parallel projection, so each preset sets its own mode instead of
    // relying on the previous one.
    camera->ParallelProjectionOff();
    camera->SetFocalPoint(centre);
    const core::Vec3& towards = named->towardsCamera;
    camera->SetPosition(centre[0] + distance * towards[0], centre[1] + distance * towards[1],
                        centre[2] + distance * towards[2]);
    camera->SetViewUp(named->viewUp.data());
    // The renderer needs no check here, since a camera was obtained from it. Without the reset,
    // the moved camera could keep clipping planes that cut the mesh.
    mainRendererOf(view_)->ResetCameraClippingRange();
}

void VtkWidgetCranialCapture::setStandardTopView(vtkPolyData* mesh)
{
    vtkCamera* camera = activeCamera();
    if (!mesh || !camera)
        return;
    double bounds[6];
    mesh->GetBounds(bounds);
    double centre[3];
    mesh->GetCenter(centre);
    camera->ParallelProjectionOn();
    camera->SetFocalPoint(centre);
    camera->SetPosition(centre[0], centre[1], centre[2] + 3.0 * 0.5 * mesh->GetLength());
    camera->SetViewUp(0.0, 1.0, 0.0);
    // The parallel scale is half the visible height in world units. A mesh 180 by 220 gives 1.1 *
    // 110 = 121, which leaves a margin of a tenth.
    camera->SetParallelScale(1.1 * 0.5 * std::max(bounds[1] - bounds[0], bounds[3] - bounds[2]));
    mainRendererOf(view_)->ResetCameraClippingRange();
}

QImage VtkWidgetCranialCapture::captureViewportImage(vtkActor* meshActor,
                                                     const std::vector<vtkSmartPointer<vtkProp>>& extraProps)
{
    vtkRenderer* renderer = mainRendererOf(view_);
    if (!renderer || !meshActor)
        return {};
    double background[3];
    double background2[3];
    renderer->GetBackground(background);
    renderer->GetBackground2(background2);
    const bool gradient = renderer->GetGradientBackground();
    // White is the colour that trimWhiteBorder later cuts away from the edges.
    renderer->SetBackground(1.0, 1.0, 1.0);
    renderer->GradientBackgroundOff();

    std::map<vtkProp*, int> visibility;
    vtkPropCollection* props = renderer->GetViewProps();
    props->InitTraversal();
    while (vtkProp* prop = props->GetNextProp()) {
        // The visibility is noted before the prop is hidden; hiding them all first means that only
        // props passed to show below appear in the picture.
        visibility[prop] = prop->GetVisibility();
        prop->VisibilityOff();
    }
    std::vector<vtkProp*> added;
    const auto show = [&](vtkProp* prop) {
        if (!prop)
            return;
        // Only props that were not yet in the renderer are noted for removal. The check also keeps
        // a prop listed twice from being added twice.
        if (!renderer->HasViewProp(prop)) {
            renderer->AddViewProp(prop);
            added.push_back(prop);
        }
        prop->VisibilityOn();
    };
    show(meshActor);
    for (const vtkSmartPointer<vtkProp>& prop : extraProps)
        show(prop);
    view_->setNavCubeVisible(false);
    // Drawn now: grabFramebuffer below reads this frame.
    view_->renderWindow()->Render();
    // The frame is an image of its own, so the scene can be restored before it is trimmed.
    const QImage frame = view_->grabFramebuffer();

    for (vtkProp* prop : added)
        renderer->RemoveViewProp(prop);
    for (const auto& [prop, visible] : visibility)
        prop->SetVisibility(visible);
    renderer->SetBackground(background);
    renderer->SetBackground2(background2);
    renderer->SetGradientBackground(gradient);
    view_->setNavCubeVisible(true);
    // The last frame drawn was the capture's, so a new one is requested to show the restored
    // scene.
    render();
    return trimWhiteBorder(frame);
}

QImage trimWhiteBorder(const QImage& image)
{
    return helmet::report::trimImageBorder(image, 255, 0);
}

} // namespace fendral::tools
