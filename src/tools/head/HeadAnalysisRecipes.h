#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools::headanalysis {

// The head slicer, the head analysis calculators and the cranial capture handler as parts
// of a workspace's tool container.
std::vector<workspace::ToolRecipe> headAnalysisRecipes();

} // namespace fendral::tools::headanalysis
