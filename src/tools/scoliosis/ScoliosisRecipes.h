#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::scoliosis {

// How the tool container makes and subscribes the scoliosis handler (tool 62).
std::vector<workspace::ToolRecipe> scoliosisToolRecipes();

} // namespace fendral::scoliosis
