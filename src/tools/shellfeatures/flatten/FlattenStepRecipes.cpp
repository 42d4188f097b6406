/*
 * Supplies the recipe through which a tool container builds the flatten handler and later connects
 * it to the event bus. Creation only fills in dependencies and hands ownership to the container;
 * event subscription is a separate step that finds the handler again by its tool id.
 */
#include "tools/shellfeatures/flatten/FlattenStepRecipes.h"

#include "geometry/helmet/HelmetToolIds.h"
#include "tools/helmet/HelmetDesignOwner.h"
#include "tools/shellfeatures/flatten/HsdFlattenHandler.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <memory>

namespace fendral::tools::shellfeatures {

std::vector<workspace::ToolRecipe> flattenStepRecipes()
{
    workspace::ToolRecipe handler;
    handler.part = workspace::ContainerPart::tool(core::ToolHsdFlatten);
    handler.create = [](workspace::ToolContainer& container) {
        HsdFlattenHandlerDeps deps;
        deps.bus = container.bus();
        deps.design = [tools = &container]() { return helmet::helmetDesignOf(tools).get(); };
        // Without a context both pointers stay null, and the handler then ignores generate
        // requests because it has no dispatcher.
        if (workspace::GlobalContext* context = container.context()) {
            deps.meshModule = context->meshModule;
            deps.dispatcher = context->dispatcher;
        }
        container.addTool(core::ToolHsdFlatten, std::make_unique<HsdFlattenHandler>(deps));
    };
    handler.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.getTool<HsdFlattenHandler>(core::ToolHsdFlatten))
            made->subscribeToEvents();
    };
    return {handler};
}

} // namespace fendral::tools::shellfeatures
