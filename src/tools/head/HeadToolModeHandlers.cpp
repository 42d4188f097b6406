/*
 * Registers the input handlers of three tool modes, alignment, head alignment and head slices, in
 * the input router's table. Each handler is built on the same input context with the id of its
 * tool, and its ownership moves into the table.
 */
#include "geometry/head/HeadToolIds.h"
#include "tools/head/HeadToolRecipes.h"
#include "viewport/InputEvents.h"
#include "viewport/ViewportEvents.h"
#include "viewport/input/RingModeHandlers.h"
#include "viewport/input/ToolModeHandlerEvents.h"
#include "viewport/input/ToolModeHandlers.h"

#include <memory>

namespace fendral::tools::headanalysis {

void addHeadToolModeHandlers(viewport::InputModeHandlerTable& table, viewport::InputModeContext& ctx,
                             const viewport::ToolModeResources&)
{
    table.add(std::make_unique<viewport::AlignmentModeHandler>(ctx, core::ToolAlignment));
    table.add(std::make_unique<viewport::HeadAlignmentModeHandler>(ctx, core::ToolHeadAlignment));
    table.add(std::make_unique<viewport::HeadSlicesHandler>(ctx, core::ToolHeadSlices));
}

} // namespace fendral::tools::headanalysis
