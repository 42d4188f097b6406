#include "app/bootstrap/ProgramToolRecipes.h"

#include "app/features/FeatureRegistration.h"

namespace fendral::app {

std::vector<workspace::ToolRecipe> programToolRecipes()
{
    std::vector<workspace::ToolRecipe> recipes = workspace::workspaceToolRecipes();
    for (const FamilyRegistration& family : featureFamilies()) {
        for (std::vector<workspace::ToolRecipe> (*familyRecipes)() : family.recipes) {
            for (workspace::ToolRecipe& recipe : familyRecipes())
                recipes.push_back(std::move(recipe));
        }
    }
    return recipes;
}

} // namespace fendral::app
