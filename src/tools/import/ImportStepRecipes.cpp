/*
 * Turns each tool of the import page into a recipe of callbacks run with the container. The create
 * step gathers pointers from the GlobalContext into a dependency record and hands the new tool to
 * the container; the subscribe step fetches it back by the same id and calls registerEvents.
 * Smoothing and the import handler also get a reconfigure step that passes the product name on.
 * The steps meet only through the container, so a subscribe or reconfigure that finds no tool
 * under its id does nothing.
 */
#include "tools/import/ImportStepRecipes.h"

#include "geometry/surface/SurfaceToolIds.h"
#include "tools/import/ImportCleanupTool.h"
#include "tools/import/ImportHandler.h"
#include "tools/import/VtkWidgetImportView.h"
#include "tools/surface/DensifyTool.h"
#include "tools/surface/SmoothingTool.h"
#include "tools/surface/UniformRemeshTool.h"
#include "tools/surface/WholeMeshEditToolDeps.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <memory>

namespace fendral::tools {

using tools::surface::DensifyTool;
using tools::surface::SmoothingTool;
using tools::surface::UniformRemeshTool;
using tools::surface::WholeMeshEditToolDeps;

namespace {

// Without a context the record still carries the event bus, and its other pointers keep their
// defaults. The container keeps the record because the tools are given a pointer to it, which
// would dangle if it pointed at the local.
const WholeMeshEditToolDeps* wholeMeshDeps(workspace::ToolContainer& container)
{
    workspace::GlobalContext* context = container.context();
    WholeMeshEditToolDeps deps;
    if (context) {
        deps.view = context->vtkWidget;
        deps.sceneView = context->vtkWidget ? context->vtkWidget->sceneView() : nullptr;
        deps.meshModule = context->meshModule;
        deps.commandManager = context->commandManager;
    }
    deps.eventBus = container.bus();
    return container.keepRecord(deps);
}

template <typename Tool> workspace::ToolRecipe wholeMeshEditRecipe(core::ToolId id)
{
    workspace::ToolRecipe recipe;
    recipe.part = workspace::ContainerPart::tool(id);
    // The id is captured by value because the callback outlives this call.
    recipe.create = [id](workspace::ToolContainer& container) {
        container.addTool(id, std::make_unique<Tool>(wholeMeshDeps(container)));
    };
    recipe.subscribe = [id](workspace::ToolContainer& container) {
        if (Tool* tool = container.getTool<Tool>(id)) {
            tool->registerEvents();
        }
    };
    return recipe;
}

} // namespace

std::vector<workspace::ToolRecipe> importStepRecipes()
{
    std::vector<workspace::ToolRecipe> recipes;
    recipes.push_back(wholeMeshEditRecipe<DensifyTool>(core::ToolDensify));
    recipes.push_back(wholeMeshEditRecipe<UniformRemeshTool>(core::ToolUniformRemesh));
    workspace::ToolRecipe smoothing = wholeMeshEditRecipe<SmoothingTool>(core::ToolSmoothing);
    // Of the three tools made from the template only smoothing is told the product name, so this
    // step is set here and not in the template.
    smoothing.reconfigure = [](workspace::ToolContainer& container, const std::string& productName) {
        if (auto* tool = container.getTool<SmoothingTool>(core::ToolSmoothing)) {
            tool->onWorkspaceSelected(productName);
        }
    };
    recipes.push_back(std::move(smoothing));

    workspace::ToolRecipe cleanup;
    cleanup.part = workspace::ContainerPart::tool(core::ToolImportCleanup);
    cleanup.create = [](workspace::ToolContainer& container) {
        workspace::GlobalContext* context = container.context();
        ImportCleanupDeps deps;
        deps.eventBus = container.bus();
        if (context) {
            deps.view = context->vtkWidget;
            deps.sceneView = context->vtkWidget ? context->vtkWidget->sceneView() : nullptr;
            deps.meshModule = context->meshModule;
            deps.commandManager = context->commandManager;
        }
        container.addTool(core::ToolImportCleanup, std::make_unique<ImportCleanupTool>(deps));
    };
    cleanup.subscribe = [](workspace::ToolContainer& container) {
        if (auto* tool = container.getTool<ImportCleanupTool>(core::ToolImportCleanup)) {
            tool->registerEvents();
        }
    };
    recipes.push_back(std::move(cleanup));

    workspace::ToolRecipe import;
    import.part = workspace::ContainerPart::tool(core::ToolImport);
    import.create = [](workspace::ToolContainer & container) { workspace::GlobalContext* context = container.context();
    ImportHandlerDeps deps;
    deps.eventBus = container.bus();
    if (context) {
        // The handler holds a plain view pointer, so the container has to keep the adapter. It is
        // made even when vtkWidget is null: a non-null deps.view tells only that there was a
        // context.
        deps.view = container.keepRecord(VtkWidgetImportView(context->vtkWidget));
        deps.meshModule = context->meshModule;
        deps.commandManager = context->commandManager;
        deps.fileLoader = context->meshFileLoader;
        deps.fileStore = context->meshFileStore;
        // Reads toolManager at each call and not now, since it is made after the tools. The lambda
        // holds the bare context pointer, so the context must live as long as the handler may call
        // this.
        deps.toolManagerLookup = [context]() { return context->toolManager; };
    }
    container.addTool(core::ToolImport, std::make_unique<ImportHandler>(std::move(deps)));
};
import.subscribe = [](workspace::ToolContainer & container) {
    if (auto* handler = container.getTool<ImportHandler>(core::ToolImport)) {
        handler->registerEvents();
} // namespace fendral::tools
}
;
import.reconfigure = [](workspace::ToolContainer & container, const std::string& productName) {
    if (auto* handler = container.getTool<ImportHandler>(core::ToolImport)) {
        handler->configureForWorkspace(productName);
}
}
;
recipes.push_back(std::move(import));
return recipes;
}

} // namespace fendral::tools
