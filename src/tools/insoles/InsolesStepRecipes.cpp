/*
 * Lists the recipes by which a tool container makes and connects the foot handlers. In each one,
 * create collects the collaborators from the container and its context and hands the new handler
 * over, and subscribe later looks that handler up and connects it to the bus. Building the list
 * makes no handler: the recipe functions capture nothing and work on the container they are given.
 * The landmark store stands first because two later recipes look it up while they create their
 * handlers.
 */
#include "tools/insoles/InsolesStepRecipes.h"

#include "geometry/insoles/InsolesToolIds.h"
#include "mesh/ISceneView.h"
#include "tools/insoles/AfoAlignmentHandler.h"
#include "tools/insoles/FootLandmarkStore.h"
#include "tools/insoles/InsolesArchFillHandler.h"
#include "tools/insoles/InsolesLandmarkHandler.h"
#include "tools/insoles/InsolesRegionSelectionHandler.h"
#include "tools/insoles/InsolesShellHandler.h"
#include "tools/toecap/ToeCapHandler.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <QPointer>

#include <memory>

namespace fendral::tools::insoles {

namespace {

// The renderer is asked for at each call instead of being stored, so the caller gets the one
// current at that moment. QPointer turns null when the widget is destroyed, and the function then
// returns null, as it does when there is no rendering handler.
std::function<vtkRenderer*()> mainRendererOf(viewport::VtkWidget* widget)
{
    QPointer<viewport::VtkWidget> guarded(widget);
    return [guarded]() -> vtkRenderer* {
        viewport::RenderingHandler* holder = guarded ? guarded->mainRenderingHandler() : nullptr;
        return holder ? holder->renderer() : nullptr;
    };
}

// Fills in as much as the container can offer. Without a context only the bus is set; with a
// context but no widget, the mesh module and history are set too, while the view, body preview and
// renderer function keep their defaults.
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

// The history, mesh model and view every insole tool works with.
template <typename Deps> Deps commonInsoleDeps(workspace::ToolContainer& container)
{
    // Just four fields are carried over. Whatever else Deps holds keeps its default, and a recipe
    // that needs more, like the arch fill, sets it afterwards.
    const FootToolDeps foot = footToolDepsOf(container);
    Deps deps;
    deps.bus = foot.bus;
    deps.commandManager = foot.commandManager;
    deps.meshModule = foot.meshModule;
    deps.sceneView = foot.sceneView;
    return deps;
}

// A tool that was not made under this id is skipped, so subscribing is harmless when there is
// nothing to connect.
template <typename Tool> void subscribeTool(workspace::ToolContainer& container, core::ToolId id)
{
    if (auto* made = container.getTool<Tool>(id)) {
        made->subscribeEvents();
    }
}

} // namespace

std::vector<workspace::ToolRecipe> insolesStepRecipes()
{
    std::vector<workspace::ToolRecipe> recipes;

    workspace::ToolRecipe store;
    store.part = workspace::ContainerPart::owned<FootLandmarkStore>();
    store.create = [](workspace::ToolContainer& container) {
        workspace::GlobalContext* context = container.context();
        // The store takes the mesh module and the bus by reference, so it cannot be made without
        // both. In that case nothing is owned, and the null check in subscribe skips it.
        if (!context || !context->meshModule || !container.bus()) {
            return;
        }
        // The container becomes the owner; the other recipes borrow a plain pointer from it.
        container.own(std::make_unique<FootLandmarkStore>(*context->meshModule, *container.bus()));
    };
    store.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.ownedHandler<FootLandmarkStore>()) {
            made->subscribeEvents();
        }
    };
    recipes.push_back(std::move(store));

    workspace::ToolRecipe handler;
    handler.part = workspace::ContainerPart::tool(core::ToolInsolesLandmarks);
    handler.create = [](workspace::ToolContainer& container) {
        InsolesLandmarkHandlerDeps deps;
        // Assigning through the base reference fills the shared part in one step and leaves the
        // store field for the next line.
        static_cast<FootToolDeps&>(deps) = footToolDepsOf(container);
        // Looked up now, not on first use, so the store's create must have run before this one for
        // the handler to receive it.
        deps.store = container.ownedHandler<FootLandmarkStore>();
        container.addTool(core::ToolInsolesLandmarks, std::make_unique<InsolesLandmarkHandler>(deps));
    };
    handler.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.getTool<InsolesLandmarkHandler>(core::ToolInsolesLandmarks)) {
            made->subscribeEvents();
        }
    };
    recipes.push_back(std::move(handler));

    workspace::ToolRecipe region;
    region.part = workspace::ContainerPart::tool(core::ToolInsolesRegionSelection);
    region.create = [](workspace::ToolContainer& container) {
        // The handler is made even when some collaborators are null, and it receives them as they
        // are.
        container.addTool(core::ToolInsolesRegionSelection,
                          std::make_unique<InsolesRegionSelectionHandler>(
                              commonInsoleDeps<InsolesRegionSelectionHandlerDeps>(container)));
    };
    region.subscribe = [](workspace::ToolContainer& container) {
        subscribeTool<InsolesRegionSelectionHandler>(container, core::ToolInsolesRegionSelection);
    };
    recipes.push_back(std::move(region));

    workspace::ToolRecipe shell;
    shell.part = workspace::ContainerPart::tool(core::ToolInsolesShell);
    shell.create = [](workspace::ToolContainer& container) {
        container.addTool(core::ToolInsolesShell,
                          std::make_unique<InsolesShellHandler>(commonInsoleDeps<InsolesShellHandlerDeps>(container)));
    };
    shell.subscribe = [](workspace::ToolContainer& container) {
        subscribeTool<InsolesShellHandler>(container, core::ToolInsolesShell);
    };
    recipes.push_back(std::move(shell));

    workspace::ToolRecipe archFill;
    archFill.part = workspace::ContainerPart::tool(core::ToolInsolesArchFill);
    archFill.create = [](workspace::ToolContainer& container) {
        auto deps = commonInsoleDeps<InsolesArchFillHandlerDeps>(container);
        deps.store = container.ownedHandler<FootLandmarkStore>();
        // commonInsoleDeps does not pass the renderer function on, so it is taken from the wider
        // set here.
        deps.mainRenderer = footToolDepsOf(container).mainRenderer;
        // Without a context the dispatcher and grabHandle stay unset, and the handler is still
        // made.
        if (workspace::GlobalContext* context = container.context()) {
            deps.dispatcher = context->dispatcher;
            QPointer<viewport::VtkWidget> view(context->vtkWidget);
            // Passes a marker handle to the interactor style, which is looked up at each call.
            // Once the widget is gone, or while it has no style, the call does nothing.
            deps.grabHandle = [view](std::int32_t handle) {
                if (viewport::CustomInteractorStyle* style = view ? view->interactorStyle() : nullptr) {
                    style->setGrabbedMarker(handle);
                }
            };
        }
        container.addTool(core::ToolInsolesArchFill, std::make_unique<InsolesArchFillHandler>(deps));
    };
    archFill.subscribe = [](workspace::ToolContainer& container) {
        subscribeTool<InsolesArchFillHandler>(container, core::ToolInsolesArchFill);
    };
    recipes.push_back(std::move(archFill));

    workspace::ToolRecipe afoAlign;
    afoAlign.part = workspace::ContainerPart::tool(core::ToolAfoAlign);
    afoAlign.create = [](workspace::ToolContainer& container) {
        // This handler takes the full FootToolDeps, body preview and renderer function included,
        // so the narrower helper is not used.
        container.addTool(core::ToolAfoAlign, std::make_unique<AfoAlignmentHandler>(footToolDepsOf(container)));
    };
    afoAlign.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.getTool<AfoAlignmentHandler>(core::ToolAfoAlign)) {
            made->subscribeEvents();
        }
    };
    // The one recipe here with a reconfigure step: a change of product gives the existing handler
    // a new strategy instead of making the handler again.
    afoAlign.reconfigure = [](workspace::ToolContainer& container, const std::string& productName) {
        if (auto* made = container.getTool<AfoAlignmentHandler>(core::ToolAfoAlign)) {
            made->setStrategyForProduct(productName);
        }
    };
    recipes.push_back(std::move(afoAlign));

    workspace::ToolRecipe toeCap;
    toeCap.part = workspace::ContainerPart::tool(core::ToolToeCap);
    toeCap.create = [](workspace::ToolContainer& container) {
        // Lives in the toecap namespace but takes the same full set of collaborators as the AFO
        // alignment.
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
