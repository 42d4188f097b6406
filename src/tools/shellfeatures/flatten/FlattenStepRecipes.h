#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools::shellfeatures {

// How the tool container makes the flatten handler (tool "hsd_flatten").
std::vector<workspace::ToolRecipe> flattenStepRecipes();

} // namespace fendral::tools::shellfeatures
