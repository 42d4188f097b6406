#pragma once

#include "viewport/input/ToolModeHandlerRecipe.h"

namespace fendral::tools {

// The input router's entries for the tool modes of the steps several products share
// (ToolModeHandlerRecipe).
void addSharedToolModeHandlers(viewport::InputModeHandlerTable& table, viewport::InputModeContext& context,
                               const viewport::ToolModeResources& resources);

} // namespace fendral::tools
