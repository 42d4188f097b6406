/*
 * Supplies the single recipe by which a tool container builds the slice handler and connects it to
 * events. Creation gathers the handler's dependencies from the container and its global context;
 * subscription is a separate step that looks the finished tool up again by its id.
 */
#include "tools/shellfeatures/cranial/CranialSliceRecipes.h"

#include "core/tools/ToolId.h"
#include "geometry/head/SliceAsymmetry.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "tools/shellfeatures/cranial/HsdSliceHandler.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <memory>

namespace fendral::tools::shellfeatures {

std::vector<workspace::ToolRecipe> cranialSliceRecipes()
{
    workspace::ToolRecipe handler;
    handler.part = workspace::ContainerPart::tool(core::ToolHsdSlice);
    handler.create = [](workspace::ToolContainer& container) {
        HsdSliceHandlerDeps deps;
        deps.bus = container.bus();
        deps.measurer = geometry::head::headSliceMeasurer();
        // Without a context the handler is still created, but its mesh module, dispatcher and view
        // callbacks stay at their defaults.
        if (workspace::GlobalContext* context = container.context()) {
            deps.meshModule = context->meshModule;
            deps.dispatcher = context->dispatcher;
            if (viewport::VtkWidget* view = context->vtkWidget) {
                // The renderer is looked up at each call instead of being stored, so the handler
                // gets the view's present one or null.
                deps.mainRenderer = [view]() -> vtkRenderer* {
                    viewport::RenderingHandler* main = view->mainRenderingHandler();
                    return main ? main->renderer() : nullptr;
                };
                deps.setToolMode = [view](int toolId) {
                    if (viewport::CustomInteractorStyle* style = view->interactorStyle()) {
                        style->setToolMode(toolId);
                    }
                };
            }
        }
        container.addTool(core::ToolHsdSlice, std::make_unique<HsdSliceHandler>(std::move(deps)));
    };
    handler.subscribe = [](workspace::ToolContainer& container) {
        // The lookup can come back empty, in which case there is nothing to subscribe.
        if (auto* made = container.getTool<HsdSliceHandler>(core::ToolHsdSlice)) {
            made->subscribeToEvents();
        }
    };
    return {handler};
}

} // namespace fendral::tools::shellfeatures
