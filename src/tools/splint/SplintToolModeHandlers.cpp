/*
 * Fills the caller's table with input handlers for the splint's tool modes, each built on the
 * shared context and a mode id; the overlay and drag objects that some of them need come from the
 * caller's resources.
 */
#include "geometry/splint/SplintToolIds.h"
#include "tools/splint/SplintToolRecipes.h"
#include "viewport/InputEvents.h"
#include "viewport/ViewportEvents.h"
#include "viewport/input/RingModeHandlers.h"
#include "viewport/input/ToolModeHandlerEvents.h"
#include "viewport/input/ToolModeHandlers.h"

#include <memory>

namespace fendral::tools::splint {

void addSplintToolModeHandlers(viewport::InputModeHandlerTable& table, viewport::InputModeContext& ctx,
                               const viewport::ToolModeResources& r)
{
    table.add(
        std::make_unique<viewport::SplintPatternModeHandler>(ctx, core::ToolSplintPattern, r.splintPatternOverlay));
    table.add(std::make_unique<viewport::PalmarCutModeHandler>(ctx, core::ToolSplintPalmarCut));
    table.add(std::make_unique<viewport::BridgeHandler>(ctx, core::ToolSplintBridgePicker, r.bridgeHandleDrag));
    table.add(std::make_unique<viewport::StrapSlotModeHandler>(ctx, core::ToolStrapSlot, r.strapSlotDrag));
    // make_unique cannot deduce a type from a bare braced list, so the list holding the single id
    // is spelled out as an initializer_list of int.
    table.add(std::make_unique<viewport::SurfacePointPickHandler>(
        ctx, std::initializer_list<int>{core::ToolSplintFlarePicker}, 0.005,
        viewport::publishPoint<viewport::FlareSegmentPickedEvent>(), true));
}

} // namespace fendral::tools::splint
