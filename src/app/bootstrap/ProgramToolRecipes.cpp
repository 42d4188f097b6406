/*
 * Hands the feature families, the single source for both lists, to the functions that collect
 * their recipes and handlers.
 */
#include "app/bootstrap/ProgramToolRecipes.h"

#include "app/connections/FeatureRegistration.h"

namespace fendral::app {

std::vector<workspace::ToolRecipe> programToolRecipes()
{
    return placedRecipes(featureFamilies());
}

std::vector<viewport::ToolModeHandlerRecipe> programToolModeHandlers()
{
    return toolModeHandlerRecipes(featureFamilies());
}

} // namespace fendral::app
