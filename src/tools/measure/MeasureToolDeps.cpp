/*
 * Resolves, on each call, what a tool asks of the workspace from the view or from the explicitly
 * set members. The precedence differs: the renderer and render window prefer the view, while the
 * scene and the ring targets prefer the explicit member and use the view only without one.
 */
#include "tools/measure/MeasureToolDeps.h"

#include "mesh/SceneEvents.h"
#include "tools/WorkingMeshExchange.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

namespace fendral::tools {

vtkRenderer* MeasureToolDeps::mainRenderer() const
{
    // A view without a rendering handler gives null here; the explicit renderer is not a second
    // choice once a view is set.
    if (view) {
        viewport::RenderingHandler* rendering = view->mainRenderingHandler();
        return rendering ? rendering->renderer() : nullptr;
    }
    return renderer;
}

vtkRenderWindow* MeasureToolDeps::mainRenderWindow() const
{
    if (view) {
        return view->renderWindow();
    }
    return renderWindow;
}

mesh::ISceneView* MeasureToolDeps::scene() const
{
    if (sceneView) {
        return sceneView;
    }
    return view ? view->sceneView() : nullptr;
}

void MeasureToolDeps::publishRingTargets(std::vector<viewport::PerimeterRingTargets::Target> targets) const
{
    if (setRingTargets) {
        setRingTargets(std::move(targets));
    } else if (view && view->interactorStyle()) {
        view->interactorStyle()->setPerimeterRingTargets(std::move(targets));
    }
}

mesh::Mesh* MeasureToolDeps::workingMesh() const
{
    return findWorkingMesh(meshModule);
}

void MeasureToolDeps::render() const
{
    if (eventBus) {
        eventBus->publish(mesh::RenderRequestedEvent{});
    }
}

} // namespace fendral::tools
