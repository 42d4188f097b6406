#include "tools/limb/LimbExtensionRecipes.h"

#include "tools/limb/lengthening/LimbLengtheningHandler.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <memory>

namespace fendral::tools::limb {

namespace {

workspace::ToolRecipe lengtheningRecipe()
{
    workspace::ToolRecipe recipe;
    recipe.part = workspace::ContainerPart::tool(core::ToolLimbLengthening);
    recipe.create = [](workspace::ToolContainer& container) {
        LimbLengtheningHandlerDeps deps;
        deps.bus = container.bus();
        if (workspace::GlobalContext* context = container.context()) {
            deps.meshModule = context->meshModule;
            deps.commandManager = context->commandManager;
            if (viewport::VtkWidget* view = context->vtkWidget) {
                deps.scene = view->sceneView();
                deps.renderer = [view]() -> vtkRenderer* {
                    return view->mainRenderingHandler() ? view->mainRenderingHandler()->renderer() : nullptr;
                };
                deps.interactorStyle = [view]() { return view->interactorStyle(); };
            }
        }
        container.addTool(core::ToolLimbLengthening, std::make_unique<LimbLengtheningHandler>(std::move(deps)));
    };
    recipe.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.getTool<LimbLengtheningHandler>(core::ToolLimbLengthening)) {
            made->subscribeToEvents();
        }
    };
    return recipe;
}

} // namespace

std::vector<workspace::ToolRecipe> limbExtensionRecipes()
{
    return {lengtheningRecipe()};
}

} // namespace fendral::tools::limb
