#pragma once

#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral {

namespace application {

// The recipes of every tool and handler the program has: the workspace layer's own and
// those of the tool families.
std::vector<ToolRecipe> programToolRecipes();

} // namespace application

} // namespace fendral
