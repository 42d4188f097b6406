#pragma once

#include "viewport/input/ToolModeHandlerRecipe.h"
#include "workspace/ToolRecipe.h"

#include <vector>

namespace fendral::tools {

// How the tool container of a head product makes the deformity handler (the deformity
// step's measurement and group suggestion) and the helmet smoothing tool (the crop page's
// smoothing button).
std::vector<workspace::ToolRecipe> helmetStepRecipes();

// The input router's entries for the tool modes of the helmet (ToolModeHandlerRecipe).
void addHelmetToolModeHandlers(viewport::InputModeHandlerTable& table, viewport::InputModeContext& context,
                               const viewport::ToolModeResources& resources);

} // namespace fendral::tools
