#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools::shellfeatures {

// How the tool container makes the cranial step's slice handler.
std::vector<workspace::ToolRecipe> cranialSliceRecipes();

} // namespace fendral::tools::shellfeatures
