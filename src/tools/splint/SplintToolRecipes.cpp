/*
 * Describes to the tool container how six splint tools are built and connected. Each recipe names
 * its part by tool id, creates a handler from dependencies gathered out of the container, and in a
 * separate step looks that handler up again to let it subscribe to events. The lambdas capture
 * nothing, so a recipe holds no state and the container passed in decides which handler is
 * touched. Creation has to run before subscription, because a lookup that finds nothing is skipped
 * silently.
 */
#include "tools/splint/SplintToolRecipes.h"

#include "geometry/splint/SplintToolIds.h"
#include "tools/splint/PalmarCutHandler.h"
#include "tools/splint/SplintBridgeHandler.h"
#include "tools/splint/SplintFlareHandler.h"
#include "tools/splint/SplintGrowHandler.h"
#include "tools/splint/SplintPatternHandler.h"
#include "tools/splint/StrapSlotHandler.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <memory>

namespace fendral::tools::splint {

namespace {

// Gathers what a handler needs at the moment its create step runs. Without a context only the
// event bus is filled in and the other fields keep their defaults, so handlers must cope with an
// absent view, mesh module, command manager or dispatcher.
SplintToolDeps depsOf(workspace::ToolContainer& container)
{
    SplintToolDeps deps;
    deps.eventBus = container.bus();
    if (workspace::GlobalContext* context = container.context()) {
        deps.view = context->vtkWidget;
        deps.meshModule = context->meshModule;
        deps.commandManager = context->commandManager;
        deps.dispatcher = context->dispatcher;
    }
    return deps;
}

} // namespace

std::vector<workspace::ToolRecipe> splintToolRecipes()
{
    workspace::ToolRecipe grow;
    grow.part = workspace::ContainerPart::tool(core::ToolSplintGrow);
    grow.create = [](workspace::ToolContainer& container) {
        container.addTool(core::ToolSplintGrow, std::make_unique<SplintGrowHandler>(depsOf(container)));
    };
    // The id and the handler type must match those used in create: they are the only link between
    // the two steps, and a null lookup leaves the tool without subscriptions and without an error.
    grow.subscribe = [](workspace::ToolContainer& container) {
        if (auto* handler = container.getTool<SplintGrowHandler>(core::ToolSplintGrow)) {
            handler->subscribeEvents();
        }
    };
    workspace::ToolRecipe palmar;
    palmar.part = workspace::ContainerPart::tool(core::ToolSplintPalmarCut);
    palmar.create = [](workspace::ToolContainer& container) {
        container.addTool(core::ToolSplintPalmarCut, std::make_unique<PalmarCutHandler>(depsOf(container)));
    };
    palmar.subscribe = [](workspace::ToolContainer& container) {
        if (auto* handler = container.getTool<PalmarCutHandler>(core::ToolSplintPalmarCut)) {
            handler->subscribeEvents();
        }
    };
    workspace::ToolRecipe pattern;
    pattern.part = workspace::ContainerPart::tool(core::ToolSplintPattern);
    pattern.create = [](workspace::ToolContainer& container) {
        container.addTool(core::ToolSplintPattern, std::make_unique<SplintPatternHandler>(depsOf(container)));
    };
    pattern.subscribe = [](workspace::ToolContainer& container) {
        if (auto* handler = container.getTool<SplintPatternHandler>(core::ToolSplintPattern)) {
            handler->subscribeEvents();
        }
    };
    workspace::ToolRecipe flare;
    flare.part = workspace::ContainerPart::tool(core::ToolSplintFlare);
    flare.create = [](workspace::ToolContainer& container) {
        container.addTool(core::ToolSplintFlare, std::make_unique<SplintFlareHandler>(depsOf(container)));
    };
    flare.subscribe = [](workspace::ToolContainer& container) {
        if (auto* handler = container.getTool<SplintFlareHandler>(core::ToolSplintFlare)) {
            handler->subscribeEvents();
        }
    };
    // The only recipe here with a reconfigure step: it passes the product name on to the existing
    // handler, so the strategy changes without the tool being rebuilt.
    flare.reconfigure = [](workspace::ToolContainer& container, const std::string& productName) {
        if (auto* handler = container.getTool<SplintFlareHandler>(core::ToolSplintFlare)) {
            handler->selectStrategy(productName);
        }
    };
    workspace::ToolRecipe strap;
    strap.part = workspace::ContainerPart::tool(core::ToolStrapSlot);
    strap.create = [](workspace::ToolContainer& container) {
        container.addTool(core::ToolStrapSlot, std::make_unique<StrapSlotHandler>(depsOf(container)));
    };
    strap.subscribe = [](workspace::ToolContainer& container) {
        if (auto* handler = container.getTool<StrapSlotHandler>(core::ToolStrapSlot)) {
            handler->subscribeEvents();
        }
    };
    // Registered under ToolSplintBridge, while the input handler for picking uses the separate id
    // ToolSplintBridgePicker; the two must not be swapped.
    workspace::ToolRecipe bridge;
    bridge.part = workspace::ContainerPart::tool(core::ToolSplintBridge);
    bridge.create = [](workspace::ToolContainer& container) {
        container.addTool(core::ToolSplintBridge, std::make_unique<SplintBridgeHandler>(depsOf(container)));
    };
    bridge.subscribe = [](workspace::ToolContainer& container) {
        if (auto* handler = container.getTool<SplintBridgeHandler>(core::ToolSplintBridge)) {
            handler->subscribeEvents();
        }
    };
    // The braced list copies the recipes into the vector, so whatever a recipe holds must stay
    // copyable.
    return {grow, palmar, pattern, flare, strap, bridge};
}

} // namespace fendral::tools::splint
