#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools::shellfeatures {

// How the tool container makes the hinge step's handler; it shares the workspace's apply
// gate with the crop, hole and lid tools (made by the first part that needs it).
std::vector<workspace::ToolRecipe> hingeStepRecipes();

} // namespace fendral::tools::shellfeatures
