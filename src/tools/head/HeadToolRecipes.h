#pragma once

#include "viewport/input/ToolModeHandlerRecipe.h"
#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools::headanalysis {

// How the tool container makes the head alignment tool.
std::vector<workspace::ToolRecipe> headToolRecipes();

// The input router's entries for the tool modes of the head (ToolModeHandlerRecipe).
void addHeadToolModeHandlers(viewport::InputModeHandlerTable& table, viewport::InputModeContext& context,
                             const viewport::ToolModeResources& resources);

} // namespace fendral::tools::headanalysis
