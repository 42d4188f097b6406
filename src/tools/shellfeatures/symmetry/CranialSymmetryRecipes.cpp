#include "tools/shellfeatures/symmetry/CranialSymmetryRecipes.h"

#include "tools/shellfeatures/symmetry/CranialSymmetryHandler.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <memory>

namespace fendral::tools::shellfeatures {

std::vector<workspace::ToolRecipe> cranialSymmetryRecipes()
{
    workspace::ToolRecipe handler;
    handler.part = workspace::ContainerPart::owned<CranialSymmetryHandler>();
    handler.create = [](workspace::ToolContainer& container) {
        CranialSymmetryHandlerDeps deps;
        deps.bus = container.bus();
        if (workspace::GlobalContext* context = container.context()) {
            deps.meshModule = context->meshModule;
            deps.commands = context->commandManager;
            deps.dispatcher = context->dispatcher;
            if (viewport::VtkWidget* view = context->vtkWidget) {
                deps.mainRenderer = [view]() -> vtkRenderer* {
                    viewport::RenderingHandler* main = view->mainRenderingHandler();
                    return main ? main->renderer() : nullptr;
                };
                deps.setToolMode = [view](int toolId) {
                    if (viewport::CustomInteractorStyle* style = view->interactorStyle()) {
                        style->setToolMode(toolId);
                    }
                };
                deps.sceneView = [view]() { return view->sceneView(); };
            }
        }
        container.own(std::make_unique<CranialSymmetryHandler>(std::move(deps)));
    };
    handler.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.ownedHandler<CranialSymmetryHandler>()) {
            made->subscribeToEvents();
        }
    };
    return {handler};
}

} // namespace fendral::tools::shellfeatures
