/*
 * Builds the one recipe by which a tool container gets its hole handler. The create step gathers
 * services from the container's context and wraps the vent target and the lid plan as callbacks
 * asked at each use. The subscribe step is separate and finds the handler through the container,
 * so it depends on create having run first.
 */
#include "tools/shellfeatures/holes/HoleStepRecipes.h"

#include "core/tools/ToolId.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "tools/helmet/HelmetDesignOwner.h"
#include "tools/helmet/HelmetVentTarget.h"
#include "tools/shellfeatures/holes/HsdHoleHandler.h"
#include "tools/shellfeatures/lid/HsdLidHandler.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <QPointer>

#include <memory>

namespace fendral::tools::shellfeatures {

std::vector<workspace::ToolRecipe> holeStepRecipes()
{
    workspace::ToolRecipe handler;
    handler.part = workspace::ContainerPart::tool(core::ToolHsdHole);
    handler.create = [](workspace::ToolContainer& container) {
        HsdHoleHandlerDeps deps;
        deps.bus = container.bus();
        // Without a context or a widget the deps filled in below stay unset.
        if (workspace::GlobalContext* context = container.context()) {
            deps.meshModule = context->meshModule;
            deps.commandManager = context->commandManager;
            deps.dispatcher = context->dispatcher;
            if (viewport::VtkWidget* widget = context->vtkWidget) {
                deps.view = widget->sceneView();
                deps.renderer = widget->mainRenderingHandler() ? widget->mainRenderingHandler()->renderer() : nullptr;
                // The handler may outlive the widget; the QPointer then turns null and the
                // callback does nothing.
                QPointer<viewport::VtkWidget> guarded(widget);
                deps.setGrabbedMarker = [guarded](std::int32_t id) {
                    if (viewport::CustomInteractorStyle* style = guarded ? guarded->interactorStyle() : nullptr) {
                        style->setGrabbedMarker(id);
                    }
                };
            }
        }
        deps.gate = sharedApplyJobGate(container);
        // A helmet design's vents go into its helmet; other products cut their working mesh.
        workspace::ToolContainer* tools = &container;
        // The captures copy the deps as they stand here, so these must be filled in before this
        // line. The helmet design is looked up at each call.
        deps.ventTarget = [tools, meshModule = deps.meshModule, view = deps.view, commands = deps.commandManager,
                           bus = deps.bus]() {
            return helmet::helmetVentTarget(helmet::helmetDesignOf(tools), meshModule, view, commands, bus);
        };
        // The lid handler is looked up at each call, so it need not exist yet; without one the
        // plan is empty.
        deps.plannedLidSeats = [tools]() {
            const auto* lid = tools->getTool<HsdLidHandler>(core::ToolHsdLid);
            return lid ? lid->plannedSeats() : LidSeatPlan{};
        };
        container.addTool(core::ToolHsdHole, std::make_unique<HsdHoleHandler>(deps));
    };
    handler.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.getTool<HsdHoleHandler>(core::ToolHsdHole)) {
            made->subscribeToEvents();
        }
    };
    return {handler};
}

} // namespace fendral::tools::shellfeatures
