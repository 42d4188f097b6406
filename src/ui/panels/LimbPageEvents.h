#pragma once

// Requests of the limb lengthening and anchor extension pages, published by their binders
// and answered by the two handlers. Lengths are millimetres.

namespace fendral::ui {

struct LimbLengtheningCutHeightChangedEvent {
    double heightFromBaseMm = 0.0; // above the model's lowest point
};

struct LimbLengtheningAmountChangedEvent {
    double gapMm = 0.0;
};

struct ApplyLimbLengtheningRequestedEvent { };

struct ResetLimbLengtheningRequestedEvent { };

struct AnchorExtensionActivateRequestedEvent { };

// Position mode: the arrows on the placed block are shown and can be dragged.
struct TranslateAnchorExtensionRequestedEvent {
    bool enabled = false;
};

struct ApplyAnchorExtensionRequestedEvent { };

struct AnchorExtensionXSizeChangedEvent {
    double value = 0.0;
};

struct AnchorExtensionYSizeChangedEvent {
    double value = 0.0;
};

// A positive value moves the block down.
struct AnchorExtensionOffsetZChangedEvent {
    double value = 0.0;
};

} // namespace fendral::ui
