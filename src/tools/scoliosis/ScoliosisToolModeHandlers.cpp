/*
 * Registers the surface point picker for the scoliosis landmark tool, so that a picked point goes
 * out as a ScoliosisPointPickedEvent.
 */
#include "tools/scoliosis/ScoliosisRecipes.h"
#include "torso/design/ScoliosisToolIds.h"
#include "viewport/InputEvents.h"
#include "viewport/ViewportEvents.h"
#include "viewport/input/RingModeHandlers.h"
#include "viewport/input/ToolModeHandlerEvents.h"
#include "viewport/input/ToolModeHandlers.h"

#include <memory>

namespace fendral::scoliosis {

void addScoliosisToolModeHandlers(viewport::InputModeHandlerTable& table, viewport::InputModeContext& ctx,
                                  const viewport::ToolModeResources&)
{
    // The table takes ownership of the handler, which keeps using `ctx`; the resources are not
    // needed for this entry.
    table.add(std::make_unique<viewport::SurfacePointPickHandler>(
        ctx, std::initializer_list<int>{core::ToolScoliosisLandmark}, 0.005,
        viewport::publishCellPoint<viewport::ScoliosisPointPickedEvent>()));
}

} // namespace fendral::scoliosis
