#include "tools/sculpt/SculptStepRecipes.h"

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
        if (workspace::GlobalContext* context = container.context()) {
            deps.view = context->vtkWidget;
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
    return {std::move(sculpt)};
}

} // namespace fendral::tools
