/*
 * Describes how a tool container builds the head alignment tool and the alignment tool. Each
 * recipe pairs a container part with a function that, once given a container, makes the handler
 * and hands its ownership over through addTool. The head alignment handler is first wired to what
 * the container's context offers, while the alignment handler is handed over as constructed.
 */
#include "tools/head/HeadToolRecipes.h"

#include "geometry/head/HeadToolIds.h"
#include "mesh/IMeshModule.h"
#include "tools/head/AlignmentHandler.h"
#include "tools/head/HeadAlignmentHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

namespace fendral::tools::headanalysis {

std::vector<workspace::ToolRecipe> headToolRecipes()
{
    std::vector<workspace::ToolRecipe> recipes;

    workspace::ToolRecipe headAlignment;
    headAlignment.part = workspace::ContainerPart::tool(core::ToolHeadAlignment);
    // Captures nothing: the context, bus and view are read from the container when the tool is
    // created, not when the recipe list is built.
    headAlignment.create = [](workspace::ToolContainer& container) {
        workspace::GlobalContext* context = container.context();
        mesh::HeadMarkerHandler* markers =
            context && context->meshModule ? context->meshModule->headMarkerHandler() : nullptr;
        // The mesh model owns the markers; the handler only borrows them.
        auto made = std::make_unique<HeadAlignmentHandler>(
            std::shared_ptr<mesh::HeadMarkerHandler>(markers, [](mesh::HeadMarkerHandler*) {}));
        made->setEventBus(container.bus());
        // Without a context the tool is still added, with a null marker handler and only its bus
        // set; without a view widget it gets no scene view or body preview.
        if (context) {
            made->setCommandManager(context->commandManager);
            made->setMeshModule(context->meshModule);
            if (viewport::VtkWidget* widget = context->vtkWidget) {
                made->setSceneView(widget->sceneView());
                made->setBodyPreview(&widget->bodyPreview());
            }
        }
        container.addTool(core::ToolHeadAlignment, std::unique_ptr<core::ITool>(std::move(made)));
    };
    recipes.push_back(std::move(headAlignment));

    workspace::ToolRecipe alignment;
    alignment.part = workspace::ContainerPart::tool(core::ToolAlignment);
    alignment.create = [](workspace::ToolContainer& container) {
        // The handler is a tool twice over (aligner and ring tool); the container keeps it
        // through the aligner and finds either face by a cast.
        auto made = std::make_unique<AlignmentHandler>();
        // The cast names which of the two ITool bases to use, since a direct conversion would be
        // ambiguous.
        container.addTool(core::ToolAlignment,
                          std::unique_ptr<core::ITool>(static_cast<workspace::IPrincipalAxesAligner*>(made.release())));
    };
    recipes.push_back(std::move(alignment));

    return recipes;
}

} // namespace fendral::tools::headanalysis
