#pragma once

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
} // namespace fendral::mesh

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::workspace {

class ToolContainer;

// Clearing what belonged to the previous head scan before a new mesh is adopted.
// The resets are announced on bus when one is given. GUI thread only.

// Removes every head landmark's actor from the view's renderer, empties the landmark list
// and announces HeadMarkersResetEvent; nothing at all while there is no landmark.
void clearHeadMarkers(mesh::IMeshModule* meshModule, viewport::VtkWidget* view, core::EventBus* bus);

// Empties the head layers and announces HeadSlicesResetEvent (on every call).
void clearHeadSlices(mesh::IMeshModule* meshModule, viewport::VtkWidget* view, ToolContainer* toolContainer,
                     core::EventBus* bus);

} // namespace fendral::workspace
