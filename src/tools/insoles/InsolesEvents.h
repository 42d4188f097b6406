#pragma once

#include "core/geometry/Vec3.h"
#include "geometry/insoles/FootGeometry.h"
#include "ui/panels/InsolesArchFillParams.h"

#include <string>

// Events of the insole alignment and measurement steps. The requests come from the insole
// pages through their binder; the state, placement and measurement events are published by
// the landmark handler.

namespace fendral::tools::insoles {

struct InsolesLandmarkPickRequestedEvent {
    int which = -1;
};
struct InsolesOptionalLandmarksToggledEvent {
    bool open = false;
};
struct InsolesAlignRequestedEvent { };
struct InsolesLandmarksClearRequestedEvent { };
struct InsolesFootSideChangedEvent {
    int side = geometry::insoles::FootRight;
};
struct InsolesRearfootPreviewEvent {
    double degrees = 0.0;
};
struct InsolesFlipRequestedEvent { };
struct InsolesRearfootAngleRequestedEvent {
    double degrees = 0.0;
};
struct InsolesFineTuneToggledEvent {
    bool on = false;
};
struct InsolesMeasurementsRequestedEvent { };
struct InsolesMeasureOverlayToggledEvent {
    bool visible = false;
};
// Which insole step is on screen (published on every step change).
struct InsolesLandmarkStepActiveEvent {
    bool alignActive = false;
    bool measureActive = false;
};

struct InsolesAlignStateChangedEvent {
    int requiredPlaced = 0;
    int requiredTotal = 3;
    bool requiredComplete = false;
    bool aligned = false;
    int placedMask = 0; // bit i: landmark i placed
    double rearfootAngleDeg = 0.0;
    int pendingLandmark = -1;
    std::string status; // translated text or empty
};

struct InsolesLandmarkPlacedEvent {
    int landmark = -1;
};

// The three alignment landmarks for the toe cap (also published by the AFO alignment).
struct FootLandmarksSharedEvent {
    bool valid = false;
    core::Vec3 firstMetatarsal{};
    core::Vec3 fifthMetatarsal{};
    core::Vec3 heel{};
    bool fromInsoles = false;
};

struct InsolesMeasurementsUpdatedEvent {
    geometry::insoles::FootMeasurements measurements;
    geometry::insoles::InsoleDimensions suggestions;
    std::string status; // empty or the need-required text
};

// Requests of the region, shell and arch fill pages (their handlers come with the arch fill
// and shell steps).
struct SelectedInsolesRegionEvent {
    std::string regionId; // "firstMetatarsal", "fifthMetatarsal" or "heel"
};
struct ApplyInsolesRegionSelectionRequestedEvent {
    bool reverse = false;
};
struct ApplyInsolesShellRequestedEvent { };
struct InsolesArchFillRegionEnabledEvent {
    int region = ui::ArchMedial;
    bool enabled = false;
};
struct InsolesArchFillSuggestRequestedEvent { };
struct InsolesArchFillClearRequestedEvent { };
struct InsolesArchFillSplineEditEvent {
    bool editing = false;
};
struct InsolesArchFillParamsChangedEvent {
    int region = ui::ArchMedial;
    ui::InsolesArchFillParams params;
};
struct InsolesArchFillPreviewToggledEvent {
    bool visible = false;
};
struct InsolesArchFillApplyRequestedEvent { };
struct InsolesArchFillStepActiveEvent {
    bool active = false;
};

// Published by the shell handler after each request.
struct InsolesShellAppliedEvent {
    bool success = false;
    std::string message; // translated text
};

// Published by the arch fill handler whenever its boundaries, editing, preview or messages change.
struct InsolesArchFillStateEvent {
    bool medialHasBoundary = false;
    bool lateralHasBoundary = false;
    bool boundaryEditing = false;
    bool previewShown = false;
    std::string regionMessage; // translated; the page's status line
    std::string resultMessage; // translated; the page's hint line
};

// Published after an arch fill was applied (removed: the pre-fill surface was put back).
struct InsolesArchFillAppliedEvent {
    bool removed = false;
};

} // namespace fendral::tools::insoles
