#pragma once

#include "viewport/input/ToolModeHandlerRecipe.h"

namespace fendral::viewport {

// The input router's entries for the view's own tool modes, the session's marker and drawing
// plane (ToolModeHandlerRecipe).
void addSessionToolModeHandlers(InputModeHandlerTable& table, InputModeContext& context,
                                const ToolModeResources& resources);

} // namespace fendral::viewport
