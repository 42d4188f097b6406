/*
 * Builds three recipes in a fixed order: the crop spline, the crop handler and the trim-line
 * handler. Each has a create step that gathers dependencies from the container and its context and
 * hands the container a new tool, and a subscribe step that finds that tool again and connects its
 * events. Create therefore has to run before subscribe, which does nothing when the lookup gives
 * null. The crop handler also takes the spline out of the container, so the spline has to be
 * created first.
 */
#include "tools/crop/CropStepRecipes.h"

#include "core/commands/ApplyJobGate.h"
#include "geometry/crop/CropToolIds.h"
#include "geometry/trimlines/TrimLineToolIds.h"
#include "mesh/ISceneView.h"
#include "tools/crop/CropHandler.h"
#include "tools/crop/CropSpline.h"
#include "tools/insoles/FootLandmarkStore.h"
#include "tools/trimlines/TrimLineHandler.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <QPointer>

#include <vtkActor.h>

#include <memory>

namespace fendral::tools {

namespace crop {

namespace {

// The create and subscribe steps and the crop handler's lookup have to use the same key, or the
// handler is left without its spline.
constexpr int kCropSplineKey = 0;

} // namespace

std::vector<workspace::ToolRecipe> cropStepRecipes()
{
    std::vector<workspace::ToolRecipe> recipes;

    workspace::ToolRecipe spline;
    spline.part = workspace::ContainerPart::supportTool(kCropSplineKey);
    spline.create = [](workspace::ToolContainer& container) {
        workspace::GlobalContext* context = container.context();
        CropSplineDeps deps;
        deps.bus = container.bus();
        // Without a context the spline is still made, with the bus as the one dependency set here.
        if (context) {
            deps.view = context->vtkWidget ? context->vtkWidget->sceneView() : nullptr;
            deps.meshModule = context->meshModule;
        }
        container.addSupportTool(kCropSplineKey, std::make_unique<CropSpline>(deps));
    };
    spline.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.getSupportTool<CropSpline>(kCropSplineKey)) {
            made->registerEvents();
        }
    };
    recipes.push_back(std::move(spline));

    workspace::ToolRecipe handler;
    handler.part = workspace::ContainerPart::tool(core::ToolCrop);
    handler.create = [](workspace::ToolContainer& container) {
        workspace::GlobalContext* context = container.context();
        CropHandlerDeps deps;
        deps.bus = container.bus();
        if (context) {
            deps.meshModule = context->meshModule;
            deps.view = context->vtkWidget ? context->vtkWidget->sceneView() : nullptr;
            deps.commandManager = context->commandManager;
            deps.dispatcher = context->dispatcher;
            if (viewport::VtkWidget* widget = context->vtkWidget) {
                deps.renderer = widget->mainRenderingHandler() ? widget->mainRenderingHandler()->renderer() : nullptr;
                // QPointer turns null when the widget is destroyed, so the callback may outlive
                // the widget and then does nothing. A raw pointer captured here would dangle.
                QPointer<viewport::VtkWidget> guarded(widget);
                deps.setCircleHandle = [guarded](vtkActor* actor) {
                    if (viewport::CustomInteractorStyle* style = guarded ? guarded->interactorStyle() : nullptr) {
                        style->cropCircleHandle = actor;
                    }
                };
            }
        }
        // The gate is looked up before one is made: a second gate would not know of jobs held by
        // the first, and the parts sharing it would stop excluding each other.
        deps.gate = container.ownedHandler<core::ApplyJobGate>();
        if (!deps.gate) {
            deps.gate = container.own(std::make_unique<core::ApplyJobGate>());
        }
        auto made = std::make_unique<CropHandler>(deps);
        // The spline's recipe stands before this one in the list, so with creation in list order
        // it is already in the container.
        made->setSpline(container.getSupportTool<CropSpline>(kCropSplineKey));
        container.addTool(core::ToolCrop, std::move(made));
    };
    handler.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.getTool<CropHandler>(core::ToolCrop)) {
            made->subscribeToEvents();
        }
    };
    recipes.push_back(std::move(handler));

    workspace::ToolRecipe trimLine;
    trimLine.part = workspace::ContainerPart::tool(core::ToolTrimLine);
    trimLine.create = [](workspace::ToolContainer& container) {
        trimlines::TrimLineHandlerDeps deps;
        deps.bus = container.bus();
        workspace::GlobalContext* context = container.context();
        if (context) {
            deps.meshModule = context->meshModule;
            if (viewport::VtkWidget* widget = context->vtkWidget) {
                QPointer<viewport::VtkWidget> guarded(widget);
                // The renderer is looked up at each call, not once at creation, so the handler
                // gets the current one, or null once the widget is gone.
                deps.mainRenderer = [guarded]() -> vtkRenderer* {
                    viewport::RenderingHandler* holder = guarded ? guarded->mainRenderingHandler() : nullptr;
                    return holder ? holder->renderer() : nullptr;
                };
                deps.render = [guarded]() {
                    if (mesh::ISceneView* scene = guarded ? guarded->sceneView() : nullptr) {
                        scene->render();
                    }
                };
                deps.currentToolMode = [guarded]() {
                    viewport::CustomInteractorStyle* style = guarded ? guarded->interactorStyle() : nullptr;
                    // Mode 0 is what the handler sees when there is no widget or no interactor
                    // style.
                    return style ? style->mode() : 0;
                };
            }
        }
        // The landmark store is looked up here but not made, unlike the gate above, so it depends
        // on what the container already owns.
        deps.footLandmarks = container.ownedHandler<insoles::FootLandmarkStore>();
        container.addTool(core::ToolTrimLine, std::make_unique<trimlines::TrimLineHandler>(deps));
    };
    trimLine.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.getTool<trimlines::TrimLineHandler>(core::ToolTrimLine)) {
            made->subscribeToEvents();
        }
    };
    recipes.push_back(std::move(trimLine));
    return recipes;
}

} // namespace crop

} // namespace fendral::tools
