/*
 * Builds two recipes out of lambdas that receive the container when they are called, so no handler
 * exists yet when the function returns. Each create step fills a dependency record and registers
 * the handler under a tool id; the later steps look it up under the same id and skip their work
 * when the lookup gives null. Only the sculpt recipe sets a reconfigure step.
 */
#include "tools/sculpt/SculptStepRecipes.h"

#include "geometry/region/RegionToolIds.h"
#include "geometry/sculpt/SculptToolIds.h"
#include "tools/region/RegionSelectHandler.h"
#include "tools/sculpt/SculptHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <memory>

namespace fendral::tools {

std::vector<workspace::ToolRecipe> sculptStepRecipes()
{
    workspace::ToolRecipe sculpt;
    sculpt.part = workspace::ContainerPart::tool(core::ToolSculpt);
    sculpt.create = [](workspace::ToolContainer& container) {
        SculptHandlerDeps deps;
        deps.eventBus = container.bus();
        // Without a context the handler is still created and registered, with the event bus as the
        // only dependency assigned here.
        if (workspace::GlobalContext* context = container.context()) {
            deps.view = context->vtkWidget;
            // The widget can be null even when the context exists, so it is tested before being
            // asked for its scene view.
            deps.sceneView = context->vtkWidget ? context->vtkWidget->sceneView() : nullptr;
            deps.meshModule = context->meshModule;
            deps.commandManager = context->commandManager;
        }
        container.addTool(core::ToolSculpt, std::make_unique<SculptHandler>(std::move(deps)));
    };
    sculpt.subscribe = [](workspace::ToolContainer& container) {
        if (auto* handler = container.getTool<SculptHandler>(core::ToolSculpt)) {
            handler->subscribeToEvents();
        }
    };
    sculpt.reconfigure = [](workspace::ToolContainer& container, const std::string& productName) {
        if (auto* handler = container.getTool<SculptHandler>(core::ToolSculpt)) {
            handler->setProduct(productName);
        }
    };

    workspace::ToolRecipe regionSelect;
    regionSelect.part = workspace::ContainerPart::tool(core::ToolRegionSelect);
    regionSelect.create = [](workspace::ToolContainer& container) {
        RegionSelectHandlerDeps deps;
        deps.eventBus = container.bus();
        if (workspace::GlobalContext* context = container.context()) {
            deps.view = context->vtkWidget;
            deps.meshModule = context->meshModule;
            deps.commandManager = context->commandManager;
        }
        container.addTool(core::ToolRegionSelect, std::make_unique<RegionSelectHandler>(std::move(deps)));
    };
    regionSelect.subscribe = [](workspace::ToolContainer& container) {
        if (auto* handler = container.getTool<RegionSelectHandler>(core::ToolRegionSelect)) {
            handler->subscribeToEvents();
        }
    };
    // The braces form an initializer list, from which the vector copies its elements, so a recipe
    // and the lambdas in it must stay copyable; capturing a move-only object would break this.
    return {std::move(sculpt), std::move(regionSelect)};
}

} // namespace fendral::tools
