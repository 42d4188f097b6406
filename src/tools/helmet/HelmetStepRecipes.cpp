/*
 * Pairs a container part with two callbacks for each helmet step tool. The create callback gathers
 * what the tool needs from the container's bus and context and adds the tool under its id; the
 * subscribe callback finds it again by that id and registers its events. Create therefore has to
 * run before subscribe, which does nothing when the lookup gives null.
 */
#include "tools/helmet/HelmetStepRecipes.h"

#include "core/tools/ToolId.h"
#include "geometry/head/SliceAsymmetry.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "tools/helmet/HelmetSmoothTool.h"
#include "tools/helmet/HsdDeformityHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <memory>

namespace fendral::tools {

namespace {

workspace::ToolRecipe deformityRecipe()
{
    workspace::ToolRecipe recipe;
    recipe.part = workspace::ContainerPart::tool(core::ToolHsdDeformity);
    // Captures nothing: all it uses comes from the container passed in, so the recipe holds no
    // state of one workspace.
    recipe.create = [](workspace::ToolContainer& container) {
        HsdDeformityHandlerDeps deps;
        deps.eventBus = container.bus();
        // Without a context the handler is still added, with the bus as the only dependency set
        // here.
        if (workspace::GlobalContext* context = container.context()) {
            deps.meshModule = context->meshModule;
        }
        container.addTool(core::ToolHsdDeformity, std::make_unique<HsdDeformityHandler>(
                                                      container.keepRecord(deps), geometry::head::headSliceMeasurer()));
    };
    recipe.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.getTool<HsdDeformityHandler>(core::ToolHsdDeformity)) {
            made->registerEvents();
        }
    };
    return recipe;
}

workspace::ToolRecipe helmetSmoothRecipe()
{
    workspace::ToolRecipe recipe;
    recipe.part = workspace::ContainerPart::tool(core::ToolHelmetSmooth);
    recipe.create = [](workspace::ToolContainer& container) {
        HelmetSmoothToolDeps deps;
        deps.eventBus = container.bus();
        if (workspace::GlobalContext* context = container.context()) {
            deps.view = context->vtkWidget;
            // The scene view is reached through the widget, so a context without one gives null
            // here while the module, commands and dispatcher are still passed on.
            deps.sceneView = context->vtkWidget ? context->vtkWidget->sceneView() : nullptr;
            deps.meshModule = context->meshModule;
            deps.commandManager = context->commandManager;
            deps.dispatcher = context->dispatcher;
        }
        container.addTool(core::ToolHelmetSmooth, std::make_unique<HelmetSmoothTool>(container.keepRecord(deps)));
    };
    recipe.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.getTool<HelmetSmoothTool>(core::ToolHelmetSmooth)) {
            made->registerEvents();
        }
    };
    return recipe;
}

} // namespace

std::vector<workspace::ToolRecipe> helmetStepRecipes()
{
    return {deformityRecipe(), helmetSmoothRecipe()};
}

} // namespace fendral::tools
