#include "tools/insoles/InsolesStepRecipes.h"

#include "mesh/ISceneView.h"
#include "tools/insoles/AfoAlignmentHandler.h"
#include "tools/insoles/FootLandmarkStore.h"
#include "tools/insoles/InsolesLandmarkHandler.h"
#include "tools/toecap/ToeCapHandler.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <QPointer>

#include <memory>

namespace fendral::tools::insoles {

namespace {

std::function<vtkRenderer*()> mainRendererOf(viewport::VtkWidget* widget)
{
    QPointer<viewport::VtkWidget> guarded(widget);
    return [guarded]() -> vtkRenderer* {
        viewport::RenderingHandler* holder = guarded ? guarded->mainRenderingHandler() : nullptr;
        return holder ? holder->renderer() : nullptr;
    };
}

FootToolDeps footToolDepsOf(workspace::ToolContainer& container)
{
    FootToolDeps deps;
    deps.bus = container.bus();
    if (workspace::GlobalContext* context = container.context()) {
        deps.meshModule = context->meshModule;
        deps.commandManager = context->commandManager;
        if (viewport::VtkWidget* widget = context->vtkWidget) {
            deps.sceneView = widget->sceneView();
            deps.bodyPreview = &widget->bodyPreview();
            deps.mainRenderer = mainRendererOf(widget);
        }
    }
    return deps;
}

} // namespace

std::vector<workspace::ToolRecipe> insolesStepRecipes()
{
    std::vector<workspace::ToolRecipe> recipes;

    workspace::ToolRecipe store;
    store.part = workspace::ContainerPart::owned(workspace::OwnedHandler::FootLandmarkStore);
    store.create = [](workspace::ToolContainer& container) {
        workspace::GlobalContext* context = container.context();
        if (!context || !context->meshModule || !container.bus()) {
            return;
        }
        container.own(workspace::OwnedHandler::FootLandmarkStore,
                      std::make_unique<FootLandmarkStore>(*context->meshModule, *container.bus()));
    };
    store.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.ownedHandler<FootLandmarkStore>(workspace::OwnedHandler::FootLandmarkStore)) {
            made->subscribeEvents();
        }
    };
    recipes.push_back(std::move(store));

    workspace::ToolRecipe handler;
    handler.part = workspace::ContainerPart::tool(core::ToolInsolesLandmarks);
    handler.create = [](workspace::ToolContainer& container) {
        InsolesLandmarkHandlerDeps deps;
        static_cast<FootToolDeps&>(deps) = footToolDepsOf(container);
        deps.store = container.ownedHandler<FootLandmarkStore>(workspace::OwnedHandler::FootLandmarkStore);
        container.addTool(core::ToolInsolesLandmarks, std::make_unique<InsolesLandmarkHandler>(deps));
    };
    handler.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.getTool<InsolesLandmarkHandler>(core::ToolInsolesLandmarks)) {
            made->subscribeEvents();
        }
    };
    recipes.push_back(std::move(handler));

    workspace::ToolRecipe afoAlign;
    afoAlign.part = workspace::ContainerPart::tool(core::ToolAfoAlign);
    afoAlign.create = [](workspace::ToolContainer& container) {
        container.addTool(core::ToolAfoAlign, std::make_unique<AfoAlignmentHandler>(footToolDepsOf(container)));
    };
    afoAlign.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.getTool<AfoAlignmentHandler>(core::ToolAfoAlign)) {
            made->subscribeEvents();
        }
    };
    afoAlign.reconfigure = [](workspace::ToolContainer& container, const std::string& productName) {
        if (auto* made = container.getTool<AfoAlignmentHandler>(core::ToolAfoAlign)) {
            made->setStrategyForProduct(productName);
        }
    };
    recipes.push_back(std::move(afoAlign));

    workspace::ToolRecipe toeCap;
    toeCap.part = workspace::ContainerPart::tool(core::ToolToeCap);
    toeCap.create = [](workspace::ToolContainer& container) {
        container.addTool(core::ToolToeCap, std::make_unique<toecap::ToeCapHandler>(footToolDepsOf(container)));
    };
    toeCap.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.getTool<toecap::ToeCapHandler>(core::ToolToeCap)) {
            made->subscribeEvents();
        }
    };
    recipes.push_back(std::move(toeCap));
    return recipes;
}

} // namespace fendral::tools::insoles
