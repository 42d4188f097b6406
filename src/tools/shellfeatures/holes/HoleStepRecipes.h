#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools::shellfeatures {

// How the tool container makes the hole step's handler; it shares the workspace's apply gate
// with the crop, hinge and lid tools (made by the first part that needs it).
std::vector<workspace::ToolRecipe> holeStepRecipes();

} // namespace fendral::tools::shellfeatures
