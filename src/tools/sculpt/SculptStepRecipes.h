#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools {

// How the tool container makes the sculpt handler, with a dependency record built from the
// workspace's GlobalContext, lets it subscribe and gives it the product's strategy.
std::vector<workspace::ToolRecipe> sculptStepRecipes();

} // namespace fendral::tools
