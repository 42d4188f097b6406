#include "tools/shellfeatures/hinge/HingeStepRecipes.h"

#include "core/tools/ToolId.h"
#include "tools/shellfeatures/hinge/HsdHingeHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <memory>

namespace fendral::tools::shellfeatures {

std::vector<workspace::ToolRecipe> hingeStepRecipes()
{
    workspace::ToolRecipe handler;
    handler.part = workspace::ContainerPart::tool(core::ToolHsdHinge);
    handler.create = [](workspace::ToolContainer& container) {
        HsdHingeHandlerDeps deps;
        deps.bus = container.bus();
        if (workspace::GlobalContext* context = container.context()) {
            deps.meshModule = context->meshModule;
            deps.view = context->vtkWidget ? context->vtkWidget->sceneView() : nullptr;
            deps.commandManager = context->commandManager;
            deps.dispatcher = context->dispatcher;
        }
        deps.gate = sharedApplyJobGate(container);
        container.addTool(core::ToolHsdHinge, std::make_unique<HsdHingeHandler>(deps));
    };
    handler.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.getTool<HsdHingeHandler>(core::ToolHsdHinge)) {
            made->subscribeToEvents();
        }
    };
    return {handler};
}

} // namespace fendral::tools::shellfeatures
