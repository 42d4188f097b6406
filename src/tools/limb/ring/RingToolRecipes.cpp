#include "tools/limb/ring/RingToolRecipes.h"

#include "geometry/limb/LimbToolIds.h"
#include "tools/limb/ring/VtkRingTool.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <memory>

namespace fendral::tools::limb {

std::vector<workspace::ToolRecipe> ringToolRecipes()
{
    workspace::ToolRecipe ringTool;
    ringTool.part = workspace::ContainerPart::tool(core::ToolConstriction);
    ringTool.create = [](workspace::ToolContainer& container) {
        RingToolDeps deps;
        deps.bus = container.bus();
        if (workspace::GlobalContext* context = container.context()) {
            deps.commandManager = context->commandManager;
            deps.meshModule = context->meshModule;
            viewport::VtkWidget* view = context->vtkWidget;
            if (view) {
                deps.sceneView = view->sceneView();
                deps.renderer = [view]() -> vtkRenderer* {
                    return view->mainRenderingHandler() ? view->mainRenderingHandler()->renderer() : nullptr;
                };
                deps.labelRenderer = [view]() -> vtkRenderer* {
                    return view->overlayRenderingHandler() ? view->overlayRenderingHandler()->renderer() : nullptr;
                };
                deps.setToolMode = [view](int mode) {
                    if (viewport::CustomInteractorStyle* style = view->interactorStyle()) {
                        style->setToolMode(mode);
                    }
                };
            }
        }
        container.addTool(core::ToolConstriction, std::make_unique<VtkRingTool>(std::move(deps)));
    };
    ringTool.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.getTool<VtkRingTool>(core::ToolConstriction)) {
            made->subscribeToEvents();
        }
    };
    return {ringTool};
}

} // namespace fendral::tools::limb
