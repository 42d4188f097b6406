#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools::shellfeatures {

// How the tool container makes the cranial step's symmetry handler.
std::vector<workspace::ToolRecipe> cranialSymmetryRecipes();

} // namespace fendral::tools::shellfeatures
