/*
 * Builds the single recipe by which a tool container creates and owns the layer manager; a
 * separate step looks the handler up in the container again and subscribes it, doing nothing when
 * there is none.
 */
#include "tools/shellfeatures/layers/LayerManagerRecipes.h"

#include "tools/shellfeatures/layers/HsdLayerManager.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <memory>

namespace fendral::tools::shellfeatures {

std::vector<workspace::ToolRecipe> layerManagerRecipes()
{
    workspace::ToolRecipe manager;
    manager.part = workspace::ContainerPart::owned<HsdLayerManager>();
    manager.create = [](workspace::ToolContainer& container) {
        HsdLayerManagerDeps deps;
        deps.bus = container.bus();
        // Without a context the mesh module and the view keep their defaults; without a VTK widget
        // only the view is null.
        if (workspace::GlobalContext* context = container.context()) {
            deps.meshModule = context->meshModule;
            deps.view = context->vtkWidget ? context->vtkWidget->sceneView() : nullptr;
        }
        container.own(std::make_unique<HsdLayerManager>(deps));
    };
    manager.subscribe = [](workspace::ToolContainer& container) {
        if (auto* made = container.ownedHandler<HsdLayerManager>()) {
            made->subscribeToEvents();
        }
    };
    return {manager};
}

} // namespace fendral::tools::shellfeatures
