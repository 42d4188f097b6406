#include "app/bootstrap/ProgramToolRecipes.h"

#include "tools/import/ImportStepRecipes.h"

namespace fendral {

namespace application {

std::vector<ToolRecipe> programToolRecipes()
{
    std::vector<ToolRecipe> recipes = workspaceToolRecipes();
    for (ToolRecipe& recipe : importStepRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    return recipes;
}

} // namespace application

} // namespace fendral
