#pragma once

#include "viewport/input/ToolModeHandlers.h"
#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::app {

// The recipes of every tool and handler the program has, family after family, each with the
// place its family gives it.
std::vector<workspace::ToolRecipe> programToolRecipes();

// The input router's entries of every tool mode the program has, family after family.
std::vector<viewport::ToolModeHandlerRecipe> programToolModeHandlers();

} // namespace fendral::app
