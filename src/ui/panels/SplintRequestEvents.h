#pragma once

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

} // namespace fendral::ui
