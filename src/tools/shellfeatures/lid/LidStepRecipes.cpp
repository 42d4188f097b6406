#include "tools/shellfeatures/lid/LidStepRecipes.h"

#include "geometry/helmet/HelmetToolIds.h"
#include "tools/helmet/HelmetDesignOwner.h"
#include "tools/helmet/HelmetLidTarget.h"
#include "tools/shellfeatures/ShellCutRecipe.h"
#include "tools/shellfeatures/lid/HsdLidHandler.h"

namespace fendral::tools::shellfeatures {

std::vector<workspace::ToolRecipe> lidStepRecipes()
{
    workspace::ToolRecipe recipe = shellCutToolRecipe<HsdLidHandler>(core::ToolHsdLid);
    // A helmet design's lid goes into its helmet; other products cut their working mesh.
    recipe.create = [make = recipe.create](workspace::ToolContainer& container) {
        make(container);
        HsdLidHandler* lid = container.getTool<HsdLidHandler>(core::ToolHsdLid);
        workspace::GlobalContext* context = container.context();
        if (!lid || !context) {
            return;
        }
        workspace::ToolContainer* tools = &container;
        lid->setCutTarget([tools, meshModule = context->meshModule,
                           view = context->vtkWidget ? context->vtkWidget->sceneView() : nullptr,
                           commands = context->commandManager, bus = container.bus()]() {
            return helmet::helmetLidTarget(helmet::helmetDesignOf(tools), meshModule, view, commands, bus);
        });
    };
    return {recipe};
}

} // namespace fendral::tools::shellfeatures
