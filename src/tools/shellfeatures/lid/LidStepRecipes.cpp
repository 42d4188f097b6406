#include "tools/shellfeatures/lid/LidStepRecipes.h"

#include "core/tools/ToolId.h"
#include "tools/shellfeatures/lid/HsdLidHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <memory>

namespace fendral::tools::shellfeatures {

std::vector<workspace::ToolRecipe> lidStepRecipes()
{
    workspace::ToolRecipe handler;
    handler.part = workspace::ContainerPart::tool(core::ToolHsdLid);
    handler.create = [](workspace::ToolContainer& container) {
        ShellCutDeps deps;
        deps.bus = container.bus();
        if (workspace::GlobalContext* context = container.context()) {
            deps.meshModule = context->meshModule;
            deps.view = context->vtkWidget ? context->vtkWidget->sceneView() : nullptr;
            deps.commandManager = context->commandManager;
            deps.dispatcher = context->dispatcher;
        }
        deps.gate = sharedApplyJobGate(container);
        container.addTool(core::ToolHsdLid, std::make_unique<HsdLidHandler>(deps));
    };
    handler.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.getTool<HsdLidHandler>(core::ToolHsdLid)) {
            made->subscribeToEvents();
        }
    };
    return {handler};
}

} // namespace fendral::tools::shellfeatures
