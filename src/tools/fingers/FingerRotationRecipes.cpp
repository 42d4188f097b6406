/*
 * Builds the two recipes by which a tool container creates the finger selection tool and the
 * finger rotation tool, then connects each to the event bus. Creating a tool gathers its
 * dependencies from the container and its context, and subscribing happens in a separate callback.
 * The rotation tool looks up the selection tool while it is being created, so the selection tool
 * has to be in the container first.
 */
#include "tools/fingers/FingerRotationRecipes.h"

#include "geometry/fingers/FingerToolIds.h"
#include "tools/fingers/FingerRotationHandler.h"
#include "tools/fingers/FingerRotationSelectionHandler.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <QPointer>

#include <memory>

namespace fendral::tools::fingers {

namespace {

// Returns a function that finds the renderer at the moment of each call, so a handler holds no
// renderer pointer of its own. The QPointer turns null when the widget is destroyed, and the
// function then returns null, which its callers have to expect.
std::function<vtkRenderer*()> mainRendererOf(viewport::VtkWidget* widget)
{
    QPointer<viewport::VtkWidget> guarded(widget);
    return [guarded]() -> vtkRenderer* {
        viewport::RenderingHandler* holder = guarded ? guarded->mainRenderingHandler() : nullptr;
        return holder ? holder->renderer() : nullptr;
    };
}

} // namespace

std::vector<workspace::ToolRecipe> fingerRotationRecipes()
{
    std::vector<workspace::ToolRecipe> recipes;

    workspace::ToolRecipe selection;
    selection.part = workspace::ContainerPart::tool(core::ToolFingerRotationSelection);
    selection.create = [](workspace::ToolContainer& container) {
        FingerRotationSelectionDeps deps;
        deps.bus = container.bus();
        // Without a context the handler is still created, with its mesh and view dependencies left
        // at their defaults.
        if (workspace::GlobalContext* context = container.context()) {
            deps.meshModule = context->meshModule;
            if (context->vtkWidget) {
                deps.mainRenderer = mainRendererOf(context->vtkWidget);
            }
        }
        container.addTool(core::ToolFingerRotationSelection, std::make_unique<FingerRotationSelectionHandler>(deps));
    };
    selection.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.getTool<FingerRotationSelectionHandler>(core::ToolFingerRotationSelection)) {
            made->subscribeEvents();
        }
    };
    recipes.push_back(std::move(selection));

    workspace::ToolRecipe rotation;
    rotation.part = workspace::ContainerPart::tool(core::ToolFingerRotation);
    rotation.create = [](workspace::ToolContainer& container) {
        FingerRotationDeps deps;
        deps.bus = container.bus();
        if (workspace::GlobalContext* context = container.context()) {
            deps.meshModule = context->meshModule;
            deps.commandManager = context->commandManager;
            if (viewport::VtkWidget* widget = context->vtkWidget) {
                deps.sceneView = widget->sceneView();
                deps.bodyPreview = &widget->bodyPreview();
                deps.mainRenderer = mainRendererOf(widget);
                // The style is looked up through a guarded pointer on each call, like the
                // renderer, while the scene view and body preview are fetched once, here.
                QPointer<viewport::VtkWidget> guarded(widget);
                deps.interactorStyle = [guarded]() { return guarded ? guarded->interactorStyle() : nullptr; };
            }
        }
        auto handler = std::make_unique<FingerRotationHandler>(deps);
        // This lookup is why the selection recipe stands first in the returned list: the rotation
        // handler gets whatever the container holds under that id at this moment.
        handler->setSelectionHandler(
            container.getTool<FingerRotationSelectionHandler>(core::ToolFingerRotationSelection));
        container.addTool(core::ToolFingerRotation, std::move(handler));
    };
    rotation.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.getTool<FingerRotationHandler>(core::ToolFingerRotation)) {
            made->subscribeEvents();
        }
    };
    recipes.push_back(std::move(rotation));
    return recipes;
}

} // namespace fendral::tools::fingers
