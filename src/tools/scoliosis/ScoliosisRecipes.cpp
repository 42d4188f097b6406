/*
 * Builds the scoliosis handler for a tool container and hooks it up to events. The create step
 * collects what the handler needs from the container's context, and the subscribe step finds the
 * finished tool again by its id. View access goes through closures that look the widget up at each
 * call.
 */
#include "tools/scoliosis/ScoliosisRecipes.h"

#include "tools/helmet/ReportViewCapture.h"
#include "tools/scoliosis/ScoliosisHandler.h"
#include "torso/design/ScoliosisToolIds.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <QPointer>

#include <vtkGenericOpenGLRenderWindow.h>

#include <memory>

namespace fendral::scoliosis {

namespace {

ScoliosisHandlerDeps scoliosisDepsOf(workspace::ToolContainer& container)
{
    ScoliosisHandlerDeps deps;
    deps.bus = container.bus();
    workspace::GlobalContext* context = container.context();
    // Without a context the handler gets only the bus, and its other dependencies keep their
    // defaults.
    if (!context) {
        return deps;
    }
    deps.commandManager = context->commandManager;
    deps.meshModule = context->meshModule;
    deps.dispatcher = context->dispatcher;
    if (viewport::VtkWidget* widget = context->vtkWidget) {
        deps.sceneView = widget->sceneView();
        deps.follower = &widget->bodyPreview();
        // Becomes null when Qt destroys the widget, so both closures may outlive it and then
        // return no renderer or only empty images.
        QPointer<viewport::VtkWidget> guarded(widget);
        deps.renderer = [guarded]() -> vtkRenderer* {
            viewport::RenderingHandler* holder = guarded ? guarded->mainRenderingHandler() : nullptr;
            return holder ? holder->renderer() : nullptr;
        };
        deps.captureViews = [guarded](const std::vector<ScoliosisHandlerDeps::ReportViewRequest>& requests) {
            // One image per request, null until filled, so the caller can match results by
            // position.
            std::vector<QImage> images(requests.size());
            if (!guarded) {
                return images;
            }
            std::vector<tools::helmet::report::NamedViewRequest> named;
            for (const auto& request : requests) {
                named.push_back({request.camera, request.dataset, request.subject});
            }
            // The pictures come in the requests' order, those the view could not give left out.
            const std::vector<tools::helmet::report::NamedViewImage> shot =
                tools::helmet::report::captureNamedViews(guarded, named);
            // Walks both lists once. For requests front, back, left and pictures front, left, the
            // second slot stays null and "left" still lands in the third.
            std::size_t next = 0;
            for (std::size_t i = 0; i < requests.size() && next < shot.size(); ++i) {
                if (shot[next].name == requests[i].camera) {
                    images[i] = shot[next++].image;
                }
            }
            return images;
        };
    }
    return deps;
}

} // namespace

std::vector<workspace::ToolRecipe> scoliosisToolRecipes()
{
    workspace::ToolRecipe handler;
    handler.part = workspace::ContainerPart::tool(core::ToolScoliosisLandmark);
    handler.create = [](workspace::ToolContainer& container) {
        container.addTool(core::ToolScoliosisLandmark, std::make_unique<ScoliosisHandler>(scoliosisDepsOf(container)));
    };
    handler.subscribe = [](workspace::ToolContainer& container) {
        // Does nothing when the container holds no such tool.
        if (auto* made = container.getTool<ScoliosisHandler>(core::ToolScoliosisLandmark)) {
            made->subscribeEvents();
        }
    };
    return {handler};
}

} // namespace fendral::scoliosis
