#pragma once

#include "tools/region/RegionToolDeps.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolRecipe.h"

#include <memory>
#include <utility>

namespace fendral::tools {

// The recipe of a region tool: the handler made under `tool` with its RegionToolDeps taken
// from the workspace's GlobalContext, and its subscribeToEvents.
template <typename Handler> workspace::ToolRecipe regionToolRecipe(core::ToolId tool)
{
    workspace::ToolRecipe recipe;
    recipe.part = workspace::ContainerPart::tool(tool);
    recipe.create = [tool](workspace::ToolContainer& container) {
        RegionToolDeps deps;
        deps.eventBus = container.bus();
        if (workspace::GlobalContext* context = container.context()) {
            deps.view = context->vtkWidget;
            deps.meshModule = context->meshModule;
            deps.commandManager = context->commandManager;
            deps.dispatcher = context->dispatcher;
        }
        container.addTool(tool, std::make_unique<Handler>(std::move(deps)));
    };
    recipe.subscribe = [tool](workspace::ToolContainer& container) {
        if (auto* handler = container.getTool<Handler>(tool)) {
            handler->subscribeToEvents();
        }
    };
    return recipe;
}

} // namespace fendral::tools
