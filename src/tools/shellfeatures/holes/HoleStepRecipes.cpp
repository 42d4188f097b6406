#include "tools/shellfeatures/holes/HoleStepRecipes.h"

#include "core/tools/ToolId.h"
#include "tools/shellfeatures/holes/HsdHoleHandler.h"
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
        if (workspace::GlobalContext* context = container.context()) {
            deps.meshModule = context->meshModule;
            deps.commandManager = context->commandManager;
            deps.dispatcher = context->dispatcher;
            if (viewport::VtkWidget* widget = context->vtkWidget) {
                deps.view = widget->sceneView();
                deps.renderer = widget->mainRenderingHandler() ? widget->mainRenderingHandler()->renderer() : nullptr;
                QPointer<viewport::VtkWidget> guarded(widget);
                deps.setGrabbedMarker = [guarded](std::int32_t id) {
                    if (viewport::CustomInteractorStyle* style = guarded ? guarded->interactorStyle() : nullptr) {
                        style->setGrabbedMarker(id);
                    }
                };
            }
        }
        deps.gate = sharedApplyJobGate(container);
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
