/*
 * Supplies the tool container with one recipe of three callbacks: create builds the handler from
 * whatever the context offers, subscribe connects it to its events, and reconfigure passes on the
 * product name. The last two look the handler up in the container by tool id, so they do nothing
 * until create has added it.
 */
#include "tools/mold/MoldRecipes.h"

#include "core/tools/ToolId.h"
#include "geometry/mold/MoldToolIds.h"
#include "tools/mold/MoldHandler.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace fendral::tools::mold {

namespace {

// Fills in what is available and returns early at the first gap. Without a context only the bus is
// set; without a widget the scene view stays null and the three callbacks stay empty, so they must
// be tested before being called.
MoldHandlerDeps moldDepsOf(workspace::ToolContainer& container)
{
    MoldHandlerDeps deps;
    deps.bus = container.bus();
    workspace::GlobalContext* context = container.context();
    if (!context) {
        return deps;
    }
    deps.meshModule = context->meshModule;
    deps.commandManager = context->commandManager;
    deps.dispatcher = context->dispatcher;
    viewport::VtkWidget* widget = context->vtkWidget;
    if (!widget) {
        return deps;
    }
    deps.sceneView = widget->sceneView();
    // The callbacks may be called after the widget is destroyed. QPointer then turns null, where a
    // captured raw pointer would dangle.
    const QPointer<viewport::VtkWidget> guarded(widget);
    // The renderer is looked up on each call rather than stored, so the handler gets the current
    // one, or null while there is none.
    deps.renderer = [guarded]() -> vtkRenderer* {
        viewport::RenderingHandler* holder = guarded ? guarded->mainRenderingHandler() : nullptr;
        return holder ? holder->renderer() : nullptr;
    };
    deps.setGrabbedMarker = [guarded](std::int32_t id) {
        if (viewport::CustomInteractorStyle* style = guarded ? guarded->interactorStyle() : nullptr) {
            style->setGrabbedMarker(id);
        }
    };
    deps.setHudInfo = [guarded](const std::string& key, const std::string& html) {
        if (guarded) {
            guarded->setHudInfoMessage(QString::fromStdString(key), QString::fromStdString(html));
        }
    };
    return deps;
}

} // namespace

std::vector<workspace::ToolRecipe> moldRecipes()
{
    workspace::ToolRecipe handler;
    handler.part = workspace::ContainerPart::tool(core::ToolMold);
    handler.create = [](workspace::ToolContainer& container) {
        container.addTool(core::ToolMold, std::make_unique<MoldHandler>(moldDepsOf(container)));
    };
    handler.subscribe = [](workspace::ToolContainer& container) {
        // The lookup can yield null, in which case there is nothing to subscribe.
        if (auto* made = container.getTool<MoldHandler>(core::ToolMold)) {
            made->subscribeEvents();
        }
    };
    handler.reconfigure = [](workspace::ToolContainer& container, const std::string& productName) {
        if (auto* made = container.getTool<MoldHandler>(core::ToolMold)) {
            made->configureForWorkspace(productName);
        }
    };
    return {handler};
}

} // namespace fendral::tools::mold
