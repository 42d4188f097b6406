#pragma once

#include "mesh/SceneEvents.h"

#include <cstdint>
#include <string>

// Events of the 3D viewport: what the input router reports (display positions in VTK
// display pixels, origin bottom left; world positions in millimetres) and the requests
// other subsystems send to the 3D view to change what it shows.

// Requests and state changes of the 3D view's toolbar and chrome.

namespace fendral::viewport {

// The body preview (a copy of the scan shown beside the work) was switched on or off.
struct BodyPreviewVisibilityToggledEvent {
    bool visible = false;
};

// The C key over the 3D view: switch the working mesh's contrast colouring.
struct ContrastColorToggleRequestedEvent { };

struct DefeatureApplyRequestedEvent { };

struct DefeatureClearRequestedEvent { };

struct HsdLayerDuplicateActiveRequestedEvent { };

struct ImportCleanupApplyRequestedEvent { };

struct ImportCleanupResetRequestedEvent { };

struct ImportCleanupBrushSizeChangedEvent {
    double size = 0.0;
};

struct ImportCleanupSmoothModeChangedEvent {
    bool smoothMode = false;
};

struct LocalSmoothBrushSizeChangedEvent {
    float size = 0.0f;
};

struct LocalSmoothBrushStrengthChangedEvent {
    double strength = 0.0;
};

struct LocalRemeshBrushSizeChangedEvent {
    float size = 0.0f;
};

struct LocalRemeshTargetDensityChangedEvent {
    double density = 0.0;
};

struct LocalInflateBrushSizeChangedEvent {
    float size = 0.0f;
};

struct LocalInflateAmountChangedEvent {
    double amount = 0.0;
};

// The region box of the volume measurement: each bound a fraction 0..1 of the working
// mesh's bounding box along its axis.
struct VolumeMeasureBoxChangedEvent {
    double xMin = 0.0;
    double xMax = 0.0;
    double yMin = 0.0;
    double yMax = 0.0;
    double zMin = 0.0;
    double zMax = 0.0;
};

} // namespace fendral::viewport
