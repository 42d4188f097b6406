#include "tools/import/ImportStepRecipes.h"

#include "tools/DensifyTool.h"
#include "tools/SmoothingTool.h"
#include "tools/UniformRemeshTool.h"
#include "tools/WholeMeshEditToolDeps.h"
#include "tools/import/ImportCleanupTool.h"
#include "tools/import/ImportHandler.h"
#include "tools/import/VtkWidgetImportView.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"

#include <memory>

namespace fendral {

namespace {

const WholeMeshEditToolDeps* wholeMeshDeps(ToolContainer& container)
{
    GlobalContext* context = container.context();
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

template <typename Tool> ToolRecipe wholeMeshEditRecipe(ToolId id)
{
    ToolRecipe recipe;
    recipe.part = ContainerPart::tool(id);
    recipe.create = [id](ToolContainer& container) {
        container.addTool(id, std::make_unique<Tool>(wholeMeshDeps(container)));
    };
    recipe.subscribe = [id](ToolContainer& container) {
        if (Tool* tool = container.getTool<Tool>(id)) {
            tool->registerEvents();
        }
    };
    return recipe;
}

} // namespace

std::vector<ToolRecipe> importStepRecipes()
{
    std::vector<ToolRecipe> recipes;
    recipes.push_back(wholeMeshEditRecipe<DensifyTool>(ToolDensify));
    recipes.push_back(wholeMeshEditRecipe<UniformRemeshTool>(ToolUniformRemesh));
    ToolRecipe smoothing = wholeMeshEditRecipe<SmoothingTool>(ToolSmoothing);
    smoothing.reconfigure = [](ToolContainer& container, const std::string& productName) {
        if (auto* tool = container.getTool<SmoothingTool>(ToolSmoothing)) {
            tool->onWorkspaceSelected(productName);
        }
    };
    recipes.push_back(std::move(smoothing));

    ToolRecipe import;
    import.part = ContainerPart::tool(ToolImport);
    import.create = [](ToolContainer & container) { GlobalContext* context = container.context();
    ImportHandlerDeps deps;
    deps.eventBus = container.bus();
    if (context) {
        deps.view = container.keepRecord(VtkWidgetImportView(context->vtkWidget));
        deps.meshModule = context->meshModule;
        deps.commandManager = context->commandManager;
        deps.fileLoader = context->meshFileLoader;
        deps.fileStore = context->meshFileStore;
        deps.toolManagerLookup = [context]() { return context->toolManager; };
    }
    container.addTool(ToolImport, std::make_unique<ImportHandler>(std::move(deps)));
};
import.subscribe = [](ToolContainer & container) {
    if (auto* handler = container.getTool<ImportHandler>(ToolImport)) {
        handler->registerEvents();
} // namespace fendral
}
;
import.reconfigure = [](ToolContainer & container, const std::string& productName) {
    if (auto* handler = container.getTool<ImportHandler>(ToolImport)) {
        handler->configureForWorkspace(productName);
}
}
;
recipes.push_back(std::move(import));
return recipes;
}

} // namespace fendral
