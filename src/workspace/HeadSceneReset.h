#pragma once

namespace fendral {

class EventBus;
class IMeshModule;
class ToolContainer;
class VtkWidget;

// Clearing what belonged to the previous head scan before a new mesh is adopted.
// The resets are announced on bus when one is given. GUI thread only.

// Removes every head landmark's actor from the view's renderer, empties the landmark list
// and announces HeadMarkersResetEvent; nothing at all while there is no landmark.
void clearHeadMarkers(IMeshModule* meshModule, VtkWidget* view, EventBus* bus);

// Empties the head layers and announces HeadSlicesResetEvent (on every call).
void clearHeadSlices(IMeshModule* meshModule, VtkWidget* view, ToolContainer* toolContainer, EventBus* bus);

} // namespace fendral
