#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools {

// How the tool container makes the sculpt handler and the sculpt page's region selection,
// with dependency records built from the workspace's GlobalContext, lets them subscribe and
// gives the sculpt handler the product's strategy.
std::vector<workspace::ToolRecipe> sculptStepRecipes();

} // namespace fendral::tools
