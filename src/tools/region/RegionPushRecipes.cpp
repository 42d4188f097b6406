#include "tools/region/RegionPushRecipes.h"

#include "tools/region/RegionPushHandler.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <memory>

namespace fendral::tools {

std::vector<workspace::ToolRecipe> regionPushRecipes()
{
    workspace::ToolRecipe regionPush;
    regionPush.part = workspace::ContainerPart::tool(core::ToolRegionPush);
    regionPush.create = [](workspace::ToolContainer& container) {
        RegionPushHandlerDeps deps;
        deps.eventBus = container.bus();
        if (workspace::GlobalContext* context = container.context()) {
            deps.view = context->vtkWidget;
            deps.meshModule = context->meshModule;
            deps.commandManager = context->commandManager;
            deps.dispatcher = context->dispatcher;
        }
        container.addTool(core::ToolRegionPush, std::make_unique<RegionPushHandler>(std::move(deps)));
    };
    regionPush.subscribe = [](workspace::ToolContainer& container) {
        if (auto* handler = container.getTool<RegionPushHandler>(core::ToolRegionPush)) {
            handler->subscribeToEvents();
        }
    };
    std::vector<workspace::ToolRecipe> recipes;
    recipes.push_back(std::move(regionPush));
    return recipes;
}

} // namespace fendral::tools
