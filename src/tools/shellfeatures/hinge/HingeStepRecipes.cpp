/*
 * Builds the hinge step's one tool recipe from the shared shell-cut recipe and wraps its create
 * call, so that the handler also gets a refusal check tied to the container's helmet design.
 */
#include "tools/shellfeatures/hinge/HingeStepRecipes.h"

#include "geometry/helmet/HelmetToolIds.h"
#include "tools/helmet/HelmetDesignOwner.h"
#include "tools/helmet/HelmetLidTarget.h"
#include "tools/shellfeatures/ShellCutRecipe.h"
#include "tools/shellfeatures/hinge/HsdHingeHandler.h"

namespace fendral::tools::shellfeatures {

std::vector<workspace::ToolRecipe> hingeStepRecipes()
{
    workspace::ToolRecipe recipe = shellCutToolRecipe<HsdHingeHandler>(core::ToolHsdHinge);
    // A helmet whose shell step built a closed solid is parted by the lid, not hinged.
    recipe.create = [make = recipe.create](workspace::ToolContainer& container) {
        make(container);
        // Only finds the handler because make has already run.
        if (HsdHingeHandler* hinge = container.getTool<HsdHingeHandler>(core::ToolHsdHinge)) {
            workspace::ToolContainer* tools = &container;
            // Evaluated at each request, so the design is judged as it then stands.
            hinge->setRefusal([tools]() { return helmet::helmetHingeRefusal(helmet::helmetDesignOf(tools)); });
        }
    };
    return {recipe};
}

} // namespace fendral::tools::shellfeatures
