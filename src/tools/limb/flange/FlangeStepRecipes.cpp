/*
 * Registers how the tool container builds the flange handler and, in a separate step, hooks it to
 * its events. The create callback fills the dependencies from the container and stores the handler
 * under core::ToolFlange; the subscribe callback looks it up by that id, so it has to run after
 * create.
 */
#include "tools/limb/flange/FlangeStepRecipes.h"

#include "geometry/limb/LimbToolIds.h"
#include "tools/limb/flange/FlangeHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <memory>

namespace fendral::tools::flange {

std::vector<workspace::ToolRecipe> flangeStepRecipes()
{
    workspace::ToolRecipe handler;
    handler.part = workspace::ContainerPart::tool(core::ToolFlange);
    handler.create = [](workspace::ToolContainer& container) {
        FlangeHandlerDeps deps;
        deps.bus = container.bus();
        // Without a context only the bus is filled in here; the other dependencies keep the
        // defaults of FlangeHandlerDeps.
        if (workspace::GlobalContext* context = container.context()) {
            deps.meshModule = context->meshModule;
            deps.scene = context->vtkWidget ? context->vtkWidget->sceneView() : nullptr;
            deps.commandManager = context->commandManager;
            deps.dispatcher = context->dispatcher;
        }
        container.addTool(core::ToolFlange, std::make_unique<FlangeHandler>(deps));
    };
    handler.subscribe = [](workspace::ToolContainer& container) {
        // When no handler is registered under the id, subscribing does nothing.
        if (auto* made = container.getTool<FlangeHandler>(core::ToolFlange)) {
            made->subscribeToEvents();
        }
    };
    return {handler};
}

} // namespace fendral::tools::flange
