#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools::mold {

// How the tool container makes the mould handler (tool 54) from the workspace's GlobalContext,
// lets it subscribe and hands it the product name.
std::vector<workspace::ToolRecipe> moldRecipes();

} // namespace fendral::tools::mold
