/*
 * Builds the recipe by which a tool container makes and wires the leg edge curl handler. The
 * create step gathers the dependencies from the container and its context and gives the container
 * ownership of the handler. The subscribe step finds the handler again under the same tool id, so
 * it has an effect once create has run.
 */
#include "tools/limb/legedge/LegEdgeCurlRecipes.h"

#include "geometry/limb/LimbToolIds.h"
#include "tools/limb/legedge/LegEdgeCurlHandler.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <memory>

namespace fendral::tools::legedge {

std::vector<workspace::ToolRecipe> legEdgeCurlRecipes()
{
    workspace::ToolRecipe handler;
    handler.part = workspace::ContainerPart::tool(core::ToolLegEdgeCurl);
    handler.create = [](workspace::ToolContainer& container) {
        LegEdgeCurlDeps deps;
        deps.bus = container.bus();
        // Without a context only the bus is filled in; the other dependencies keep their defaults.
        if (workspace::GlobalContext* context = container.context()) {
            deps.meshModule = context->meshModule;
            deps.commandManager = context->commandManager;
            if (viewport::VtkWidget* view = context->vtkWidget) {
                deps.scene = view->sceneView();
                // Looked up at each call, so it yields null while the view has no main rendering
                // handler. The view is captured as a plain pointer and must outlive the handler.
                deps.renderer = [view]() -> vtkRenderer* {
                    return view->mainRenderingHandler() ? view->mainRenderingHandler()->renderer() : nullptr;
                };
                deps.setToolMode = [view](int mode) {
                    if (viewport::CustomInteractorStyle* style = view->interactorStyle())
                        style->setToolMode(mode);
                };
            }
        }
        container.addTool(core::ToolLegEdgeCurl, std::make_unique<LegEdgeCurlHandler>(std::move(deps)));
    };
    handler.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.getTool<LegEdgeCurlHandler>(core::ToolLegEdgeCurl))
            made->subscribeToEvents();
    };
    return {handler};
}

} // namespace fendral::tools::legedge
