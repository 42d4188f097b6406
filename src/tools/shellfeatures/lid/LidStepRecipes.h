#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools::shellfeatures {

// How the tool container makes the lid step's handler; it shares the workspace's apply gate
// with the crop, hinge and hole tools (made by the first part that needs it).
std::vector<workspace::ToolRecipe> lidStepRecipes();

} // namespace fendral::tools::shellfeatures
