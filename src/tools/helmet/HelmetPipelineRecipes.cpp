/*
 * Builds the recipes by which a tool container creates the helmet design's owner, the timeline and
 * three pipeline handlers. Each recipe separates creation from subscription: create hands the new
 * object to the container, and subscribe later looks it up there by type and connects it to
 * events. The pipeline handlers share one template and one way of gathering dependencies, while
 * the timeline receives the design and bus directly.
 */
#include "tools/helmet/HelmetPipelineRecipes.h"

#include "tools/helmet/CranialTimelineHandler.h"
#include "tools/helmet/CurvatureHeatmapHandler.h"
#include "tools/helmet/HelmetDesignOwner.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"
#include "tools/helmet/HelmetTargetHandler.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <QPointer>

#include <memory>
#include <string>

namespace fendral::tools::helmet {

namespace {

HelmetPipelineDeps pipelineDeps(workspace::ToolContainer& container)
{
    // Fields that the container cannot supply keep their defaults. Without a context only the bus
    // and design are set, and the shell handler, for one, then refuses to start a background step
    // because it has no command manager or dispatcher.
    HelmetPipelineDeps deps;
    deps.bus = container.bus();
    // Only the plain pointer is passed on, so holding these dependencies does not keep the design
    // alive.
    deps.design = helmetDesignOf(&container).get();
    if (workspace::GlobalContext* context = container.context()) {
        deps.meshModule = context->meshModule;
        deps.commands = context->commandManager;
        deps.dispatcher = context->dispatcher;
        if (viewport::VtkWidget* view = context->vtkWidget) {
            deps.view = view->sceneView();
            deps.widget = view;
            deps.renderer = view->mainRenderingHandler() ? view->mainRenderingHandler()->renderer() : nullptr;
            // The callback can be called after the widget is destroyed; the QPointer is null by
            // then and the call does nothing.
            QPointer<viewport::VtkWidget> guarded(view);
            deps.setGrabbedMarker = [guarded](std::int32_t id) {
                if (viewport::CustomInteractorStyle* style = guarded ? guarded->interactorStyle() : nullptr) {
                    style->setGrabbedMarker(id);
                }
            };
        }
    }
    return deps;
}

// The recipe of an owned pipeline handler made from the pipeline's dependencies.
template <typename Handler> workspace::ToolRecipe pipelineRecipe()
{
    workspace::ToolRecipe recipe;
    recipe.part = workspace::ContainerPart::owned<Handler>();
    recipe.create = [](workspace::ToolContainer& container) {
        container.own(std::make_unique<Handler>(pipelineDeps(container)));
    };
    recipe.subscribe = [](workspace::ToolContainer& container) {
        // The lookup gives null when the container owns no such handler, and subscribing is then
        // skipped.
        if (auto* made = container.ownedHandler<Handler>()) {
            made->subscribeToEvents();
        }
    };
    return recipe;
}

} // namespace

std::vector<workspace::ToolRecipe> helmetPipelineRecipes()
{
    workspace::ToolRecipe design;
    design.part = workspace::ContainerPart::owned<HelmetDesignOwner>();
    design.create = [](workspace::ToolContainer& container) {
        container.own(std::make_unique<HelmetDesignOwner>(container.bus()));
    };
    design.subscribe = [](workspace::ToolContainer& container) {
        if (auto* owner = container.ownedHandler<HelmetDesignOwner>()) {
            owner->subscribeToEvents();
        }
    };
    // The timeline starts without a patient: the workspace's build announces the opening's
    // patient to its tools once they are all subscribed.
    workspace::ToolRecipe timeline;
    timeline.part = workspace::ContainerPart::owned<CranialTimelineHandler>();
    timeline.create = [](workspace::ToolContainer& container) {
        container.own(
            std::make_unique<CranialTimelineHandler>(container.bus(), std::string(), helmetDesignOf(&container)));
    };
    timeline.subscribe = [](workspace::ToolContainer& container) {
        if (auto* handler = container.ownedHandler<CranialTimelineHandler>()) {
            handler->subscribeToEvents();
        }
    };
    // The design owner leads the list, ahead of the four recipes whose create steps call
    // helmetDesignOf on the container.
    return {design, timeline, pipelineRecipe<CurvatureHeatmapHandler>(), pipelineRecipe<HelmetTargetHandler>(),
            pipelineRecipe<HelmetShellPipelineHandler>()};
}

} // namespace fendral::tools::helmet
