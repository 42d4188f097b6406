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

} // namespace fendral::ui
