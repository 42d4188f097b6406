/*
 * Describes to the tool container how to make, connect and adapt the volume handler, as one recipe
 * of three callbacks. The first builds the handler from the container's services and hands it
 * over; the other two look it up again under the same tool id and do nothing when it is not there.
 */
#include "tools/volume/VolumeStepRecipes.h"

#include "geometry/volume/VolumeToolIds.h"
#include "tools/helmet/HelmetDesignOwner.h"
#include "tools/helmet/HelmetVolumeTarget.h"
#include "tools/volume/VolumeHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <memory>
#include <utility>

namespace fendral::tools {

namespace volume {

std::vector<workspace::ToolRecipe> volumeStepRecipes()
{
    workspace::ToolRecipe handler;
    handler.part = workspace::ContainerPart::tool(core::ToolVolume);
    handler.create = [](workspace::ToolContainer& container) {
        VolumeHandlerDeps deps;
        deps.bus = container.bus();
        // Without a context these pointers stay null, and the handler then answers no request.
        if (workspace::GlobalContext* context = container.context()) {
            deps.meshModule = context->meshModule;
            deps.scene = context->vtkWidget ? context->vtkWidget->sceneView() : nullptr;
            deps.commandManager = context->commandManager;
            deps.dispatcher = context->dispatcher;
        }
        auto volume = std::make_unique<VolumeHandler>(deps);
        // A helmet whose shell step built the solid gets its locks, not a second wall.
        workspace::ToolContainer* tools = &container;
        // The design is looked up at each apply, so a shell built after this point is still found.
        // The services are captured as they are now, and the container by address, so it must
        // outlive the handler.
        volume->setBuiltSolidTarget(
            [tools, meshModule = deps.meshModule, view = deps.scene, commands = deps.commandManager, bus = deps.bus]() {
                return helmet::helmetVolumeTarget(helmet::helmetDesignOf(tools), meshModule, view, commands, bus);
            });
        container.addTool(core::ToolVolume, std::move(volume));
    };
    handler.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.getTool<VolumeHandler>(core::ToolVolume)) {
            made->subscribeToEvents();
        }
    };
    handler.reconfigure = [](workspace::ToolContainer& container, const std::string& productName) {
        if (auto* made = container.getTool<VolumeHandler>(core::ToolVolume)) {
            made->configureForWorkspace(productName);
        }
    };
    return {handler};
}

} // namespace volume

} // namespace fendral::tools
