#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools {

// How the tool container makes the handlers behind the import page: the import handler,
// the clean-up brush and the densify, smoothing and uniform remesh tools, each with a
// dependency record built from the workspace's GlobalContext.
std::vector<workspace::ToolRecipe> importStepRecipes();

} // namespace fendral::tools
