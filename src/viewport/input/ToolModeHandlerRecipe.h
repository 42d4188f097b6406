#pragma once

namespace fendral::viewport {

class InputModeContext;
class InputModeHandlerTable;
struct ToolModeResources;

// One family's entries of the router's table: adds the handlers that serve the family's tool
// modes, built over the router and the resources it reads.
using ToolModeHandlerRecipe = void (*)(InputModeHandlerTable& table, InputModeContext& context,
                                       const ToolModeResources& resources);

} // namespace fendral::viewport
