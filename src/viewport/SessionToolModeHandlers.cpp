/*
 * Gives the table one handler each for the marker and the drawing plane, both built on the same
 * context. The table receives them as unique pointers; snap drag gets no entry here.
 */
#include "viewport/SessionToolModeHandlers.h"

#include "viewport/InputEvents.h"
#include "viewport/SessionToolIds.h"
#include "viewport/ViewportEvents.h"
#include "viewport/input/RingModeHandlers.h"
#include "viewport/input/ToolModeHandlerEvents.h"
#include "viewport/input/ToolModeHandlers.h"

#include <memory>

namespace fendral::viewport {

void addSessionToolModeHandlers(InputModeHandlerTable& table, InputModeContext& ctx, const ToolModeResources&)
{
    table.add(std::make_unique<CropMarkerHandler>(ctx, core::ToolMarker));
    table.add(std::make_unique<DrawingPlaneHandler>(ctx, core::ToolDrawingPlane));
}

} // namespace fendral::viewport
