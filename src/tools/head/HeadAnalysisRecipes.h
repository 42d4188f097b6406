#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools::headanalysis {

// The head analysis calculators and the cranial capture handler as parts of a workspace's
// tool container (the head slicer they read comes with the head tools).
std::vector<workspace::ToolRecipe> headAnalysisRecipes();

} // namespace fendral::tools::headanalysis
