#pragma once

#include <cstdint>
#include <string>

// Events of the finger rotation step: the page's requests (published by its binder), what
// the selection and rotation handlers tell the page. The lasso edit and add-joint mode
// changes, which the input router also reads, are in viewport/NeighbourInputEvents.h.

namespace fendral::tools::fingers {

// Page requests.
struct FingerRotationSelectionRemoveRequestedEvent {
    std::int32_t selectionId = -1;
};
struct FingerRotationResetRequestedEvent { };
struct FingerRotationRegionSelectedEvent {
    std::int32_t selectionId = -1;
};
struct FingerRotationLassoEditConfirmRequestedEvent { };
struct FingerRotationLassoEditCancelRequestedEvent { };
struct FingerRotationAddJointModeToggleRequestedEvent {
    bool enabled = false;
    std::int32_t targetId = -1;
};
struct FingerRotationAddRegionRequestedEvent { };
// Makes the current pose the new rest shape; the page has no control for it yet.
struct FingerRotationApplyRequestedEvent { };

// Selection handler.
struct FingerRotationSelectionAddedEvent {
    std::int32_t selectionId = -1;
    std::int32_t parentId = -1;
    std::string name;
    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;
};
struct FingerRotationSelectionRemovedEvent {
    std::int32_t selectionId = -1;
};
struct FingerRotationSelectionContentChangedEvent {
    std::int32_t selectionId = -1;
    bool hasContent = false;
};

// Rotation handler.
struct FingerRotationApplyFinishedEvent {
    bool success = false;
};

// Either handler: a text for the user (refusals, dropped segments); empty clears it.
struct FingerRotationStatusEvent {
    std::string text;
};

} // namespace fendral::tools::fingers
