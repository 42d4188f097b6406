#pragma once

#include "geometry/splint/FlareSegment.h"

#include <vector>

// What the hand-splint pages ask of their tools: published by the pages' binders on the bus,
// heard by the splint handlers. Lengths in millimetres.

namespace fendral::ui {

struct GrowActivateRequestedEvent { };

// unitMode 0: value in millimetres; any other: percent.
struct ApplyGrowRequestedEvent {
    double value = 0.0;
    int unitMode = 0;
};

struct PalmarCutActivateRequestedEvent { };

// The depth slider or the flip box changed (debounced by the page).
struct PalmarCutDepthPreviewEvent {
    double depthMm = 12.0;
    bool flip = false;
};

// "Preview Cut".
struct ApplyPalmarCutRequestedEvent {
    double depthMm = 12.0;
    bool flip = false;
};

struct PalmarCutResetSplineEvent { };
struct PalmarCutConfirmRequestedEvent { };
struct PalmarCutBackToSelectionRequestedEvent { };

struct SplintPatternActivateRequestedEvent { };

// Either generate button of the pattern page. shapeSides 0 circle, 3, 4 or 6; a shape size of
// 0 or less means automatic (0.3 x spacing as half size). regionOnly 1: inside the region curves.
struct GeneratePatternForWholeObjectRequestedEvent {
    double spacing = 3.0;
    double borderOffset = 0.0;
    int shapeSides = 0;
    double shapeWidth = 0.0;
    double shapeHeight = 0.0;
    int regionOnly = 0;
};

struct ApplyPatternRequestedEvent { };

// "Generate Region Curves": curves along the rims (the offset does not shape them).
struct RegionGenerateRequestedEvent {
    double offsetMm = 0.0;
};

// "Clear Splines": the curves' lines and markers go; the curves themselves stay.
struct ClearRegionSplinesRequestedEvent { };

struct SplintFlareActivateRequestedEvent { };

// Apply of the flare page: the segments with their own angles and depths, the global
// falloff exponent and smoothing passes.
struct ApplyFlareSegmentsRequestedEvent {
    std::vector<splintFlare::FlareSegment> segments;
    double falloffK = 1.0;
    int smoothingPasses = 2;
    int rimSmoothingPasses = 3;
};

// mode 1: the next click on a rim adds a segment; 2: the next two clicks cut segmentId at two
// points; 0: stop picking.
struct FlareSegmentPickRequestedEvent {
    int mode = 0;
    int segmentId = -1;
};

// Asks to delete a segment (page) or reports one retired by a cut (flare tool).
struct FlareSegmentRemovedEvent {
    int segmentId = -1;
};

struct FlareSegmentArcFlippedEvent {
    int segmentId = -1;
    bool forward = true;
};

// Asks to clear every segment (page) or reports that they were cleared (workspace teardown).
struct SplintFlareSegmentsClearedEvent { };

struct FlareSegmentSplitStartRequestedEvent {
    int segmentId = -1;
};
struct FlareSegmentSplitCommitRequestedEvent { };
struct FlareSegmentSplitCancelRequestedEvent { };

// value 1: the next three clicks on a rim pick the bridge's two arcs; 0: stop picking.
struct BridgeSegmentPickRequestedEvent {
    int value = 1;
};
// resolutionN 0 or less: automatic columns; leanStrength 0 (straight) to 1.
struct SplintBridgePreviewRequestedEvent {
    int resolutionN = 0;
    double leanStrength = 0.55;
};
struct ApplySplintBridgeRequestedEvent {
    int resolutionN = 0;
    double leanStrength = 0.55;
};
struct SplintBridgeClearRequestedEvent { };

struct StrapSlotActivateRequestedEvent { };
// The next click on the shell places one slot.
struct StrapSlotPickModeStartRequestedEvent { };
struct StrapSlotClearAllRequestedEvent { };
struct StrapSlotRemoveRequestedEvent {
    int slotIndex = -1;
};
struct StrapSlotEditRequestedEvent {
    int slotIndex = -1;
    double lengthMm = 25.0;
    double widthMm = 4.0;
    double extrusionMm = 15.0;
    double rotationDeg = 0.0;
};
struct ApplyStrapSlotsRequestedEvent { };
// Edit mode of the slots in the view (page toggle, or the strap tool ending it).
struct StrapSlotEditModeChangedEvent {
    bool enabled = false;
};
// Slots placed from now on attach a part (true) or cut an opening (false).
struct StrapSlotCutAddModeChangedEvent {
    bool addMode = false;
};
struct StrapSlotActiveSlotChangedEvent {
    int slotIndex = -1;
};

} // namespace fendral::ui
