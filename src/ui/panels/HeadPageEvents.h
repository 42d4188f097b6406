#pragma once

// Events that the head-scan pages publish for the tutorial system.

namespace fendral::ui {

// A slice preview started (shown, height in mm) or ended (not shown, -1).
struct HeadSlicerSlicePreviewToggledEvent {
    bool shown = false;
    double z = -1.0;
};

struct HeadSlicerEditModeChangedEvent {
    bool enabled = false;
};

struct HeadCoordinateAxesShownEvent {
    bool shown = false;
};

struct HeadAlignTranslateModeToggledEvent {
    bool enabled = false;
};

struct HeadAlignRotationRingsToggledEvent {
    bool enabled = false;
};

} // namespace fendral::ui
