/*
 * Registers the input handlers for the limb's constriction, leg edge curl and ring tool modes,
 * each bound to its tool id.
 */
#include "geometry/limb/LimbToolIds.h"
#include "tools/limb/LimbExtensionRecipes.h"
#include "viewport/InputEvents.h"
#include "viewport/ViewportEvents.h"
#include "viewport/input/RingModeHandlers.h"
#include "viewport/input/ToolModeHandlerEvents.h"
#include "viewport/input/ToolModeHandlers.h"

#include <memory>

namespace fendral::tools::limb {

void addLimbToolModeHandlers(viewport::InputModeHandlerTable& table, viewport::InputModeContext& ctx,
                             const viewport::ToolModeResources&)
{
    table.add(std::make_unique<viewport::ConstrictionHandler>(ctx, core::ToolConstriction));
    table.add(std::make_unique<viewport::LegEdgeCurlModeHandler>(ctx, core::ToolLegEdgeCurl));
    // The ring needs no handler class of its own: a general click handler publishes the click's x
    // and y with z fixed at 0.0, and unlike the insole region click it sends no renderer.
    table.add(std::make_unique<viewport::DeferredClickHandler>(
        ctx, core::ToolRing, [](viewport::InputModeContext& context, double x, double y) {
            context.publish(viewport::ClickedOnObjectForRingEvent{x, y, 0.0});
        }));
}

} // namespace fendral::tools::limb
