/*
 * Builds the handler table by running the recipes in order on one shared, initially empty table;
 * without recipes it stays empty.
 */
#include "viewport/input/ToolModeHandlers.h"

namespace fendral::viewport {

InputModeHandlerTable makeToolModeHandlers(InputModeContext& context, const ToolModeResources& resources,
                                           const std::vector<ToolModeHandlerRecipe>& recipes)
{
    InputModeHandlerTable table;
    for (const ToolModeHandlerRecipe recipe : recipes) {
        recipe(table, context, resources);
    }
    return table;
}

} // namespace fendral::viewport
