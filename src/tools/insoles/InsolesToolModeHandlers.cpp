/*
 * Registers how the viewport's input is handled in the insole, AFO and toe cap tool modes. Each
 * entry ties one or more tool ids to a handler, and the picking and click entries pass their
 * result on as an event, so the input side never calls the tools directly.
 */
#include "geometry/insoles/InsolesToolIds.h"
#include "mesh/SceneEvents.h"
#include "tools/insoles/InsolesStepRecipes.h"
#include "viewport/InputEvents.h"
#include "viewport/ViewportEvents.h"
#include "viewport/input/RingModeHandlers.h"
#include "viewport/input/ToolModeHandlerEvents.h"
#include "viewport/input/ToolModeHandlers.h"

#include <memory>

namespace fendral::tools::insoles {

void addInsolesToolModeHandlers(viewport::InputModeHandlerTable& table, viewport::InputModeContext& ctx,
                                const viewport::ToolModeResources&)
{
    table.add(std::make_unique<viewport::ArchFillHandler>(ctx, core::ToolInsolesArchFill));
    // Picks with the same 0.005 as the entry below, but stays separate because its points go out
    // as a different event.
    table.add(std::make_unique<viewport::SurfacePointPickHandler>(
        ctx, std::initializer_list<int>{core::ToolToeCap}, 0.005,
        viewport::publishCellPoint<viewport::ToeCapPointPickedEvent>()));
    // The AFO alignment and the insole landmarks pick their points alike.
    table.add(std::make_unique<viewport::SurfacePointPickHandler>(
        ctx, std::initializer_list<int>{core::ToolAfoAlign, core::ToolInsolesLandmarks}, 0.005,
        viewport::publishCellPoint<viewport::AfoAlignPointPickedEvent>()));
    // No surface point is looked up in this callback: it sends the click's x and y with z fixed at
    // 0.0, and adds the renderer they belong to.
    table.add(std::make_unique<viewport::DeferredClickHandler>(
        ctx, core::ToolInsolesRegionSelection, [](viewport::InputModeContext& context, double x, double y) {
            context.publish(mesh::ClickedOnObjectForInsolesRegionSelectionEvent{x, y, 0.0, context.renderer()});
        }));
}

} // namespace fendral::tools::insoles
