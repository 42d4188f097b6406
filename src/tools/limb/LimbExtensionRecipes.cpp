/*
 * Supplies the recipes for the two limb extension handlers. Both draw their common collaborators
 * from one template, then add what only they need: a dispatcher for the lengthening, a
 * confirmation question for the anchor. Each create moves the finished set into its handler and
 * gives the handler to the container, where subscribe finds it again by tool id.
 */
#include "tools/limb/LimbExtensionRecipes.h"

#include "core/i18n/Lang.h"
#include "geometry/limb/LimbToolIds.h"
#include "tools/limb/anchor/AnchorExtensionHandler.h"
#include "tools/limb/lengthening/LimbLengtheningHandler.h"
#include "ui/components/dialogs/AppConfirmDialog.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <memory>

namespace fendral::tools::limb {

namespace {

// The collaborators both handlers take from the container and its 3D view.
template <typename Deps> void fillFromContainer(Deps& deps, workspace::ToolContainer& container)
{
    // Set before the context check, so a handler made without a context still has its bus.
    deps.bus = container.bus();
    workspace::GlobalContext* context = container.context();
    if (!context) {
        return;
    }
    deps.meshModule = context->meshModule;
    deps.commandManager = context->commandManager;
    if (viewport::VtkWidget* view = context->vtkWidget) {
        deps.scene = view->sceneView();
        // Asked at each call, so the handler gets the renderer of that moment, or null while the
        // view has no rendering handler.
        deps.renderer = [view]() -> vtkRenderer* {
            return view->mainRenderingHandler() ? view->mainRenderingHandler()->renderer() : nullptr;
        };
        deps.interactorStyle = [view]() { return view->interactorStyle(); };
    }
}

workspace::ToolRecipe lengtheningRecipe()
{
    workspace::ToolRecipe recipe;
    recipe.part = workspace::ContainerPart::tool(core::ToolLimbLengthening);
    recipe.create = [](workspace::ToolContainer& container) {
        LimbLengtheningHandlerDeps deps;
        fillFromContainer(deps, container);
        // Not part of fillFromContainer, because that template also has to fit the anchor's
        // collaborators.
        if (workspace::GlobalContext* context = container.context()) {
            deps.dispatcher = context->dispatcher;
        }
        container.addTool(core::ToolLimbLengthening, std::make_unique<LimbLengtheningHandler>(std::move(deps)));
    };
    recipe.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.getTool<LimbLengtheningHandler>(core::ToolLimbLengthening)) {
            made->subscribeToEvents();
        }
    };
    return recipe;
}

workspace::ToolRecipe anchorRecipe()
{
    workspace::ToolRecipe recipe;
    recipe.part = workspace::ContainerPart::tool(core::ToolAnchorExtension);
    recipe.create = [](workspace::ToolContainer& container) {
        AnchorExtensionHandlerDeps deps;
        fillFromContainer(deps, container);
        // The question needs the view's window as its parent, so without a view the function is
        // left unset.
        if (workspace::GlobalContext* context = container.context(); context && context->vtkWidget) {
            viewport::VtkWidget* view = context->vtkWidget;
            // The dialog opens when the handler calls this, not while the tool is being made, and
            // its texts are looked up at that time too.
            deps.confirmDetachedBlock = [view]() {
                return ui::AppConfirmDialog::ask(view->window(), core::Lang::s("anchor_confirm_detached_title"),
                                                 core::Lang::s("anchor_confirm_detached"));
            };
        }
        container.addTool(core::ToolAnchorExtension, std::make_unique<AnchorExtensionHandler>(std::move(deps)));
    };
    recipe.subscribe = [](workspace::ToolContainer& container) {
        // Finds nothing if the tool was not made, and then no subscription takes place.
        if (auto* made = container.getTool<AnchorExtensionHandler>(core::ToolAnchorExtension)) {
            made->subscribeToEvents();
        }
    };
    return recipe;
}

} // namespace

std::vector<workspace::ToolRecipe> limbExtensionRecipes()
{
    // Each call builds both recipes anew, so callers do not share them.
    return {lengtheningRecipe(), anchorRecipe()};
}

} // namespace fendral::tools::limb
