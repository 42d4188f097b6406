#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Requests of the crop page and what the crop handler answers, on the workspace bus. The
// page's binder publishes the requests and shows the answers; the trim lines publish the
// loop injection and the circle placement.

namespace fendral::tools {

namespace crop {

// Requests of the crop page.
struct CropToolActivateRequestedEvent { };
struct CropApplyRequestedEvent { };
struct CropCancelRequestedEvent { };
struct CropToggleSelectionRequestedEvent { };
struct CropConfirmRequestedEvent { };
struct CropBackToSplineRequestedEvent { };
struct CropNewRequestedEvent { };
struct CropBandCutActivateRequestedEvent { };
struct CropBandCutWidthChangedEvent {
    double widthMm = 2.0;
};
struct CropBandCutConfirmRequestedEvent { };
struct CropBandCutCancelRequestedEvent { };
struct CropCircleAutoEnabledEvent {
    bool enabled = true;
};
struct CropCircleClearRequestedEvent { };
struct CropCircleHeightOffsetEvent {
    double deltaMm = 0.0;
};

// A generated loop (world millimetres, in order, first point not repeated) to crop along.
struct CropInjectLoopRequestedEvent {
    std::vector<std::array<double, 3>> points;
};
struct CropCirclePlaceRequestedEvent {
    std::array<double, 3> centre{};
    std::array<double, 3> normal{};
};

// Answers of the crop handler.
struct CropApplyStartedEvent { };
// percent 0..100; message empty except for the cancelling text.
struct CropApplyProgressEvent {
    std::int32_t percent = 0;
    QString message;
};
// A cut surface replaced the named mesh through the history (not on its undo or redo).
struct CropCommittedEvent {
    std::string meshName;
};
// message is translated.
struct CropApplyFinishedEvent {
    bool success = false;
    std::int32_t regionCount = 0;
    QString message;
};
// Another handler holds the apply gate; operationKey is its label (a translation key).
struct CropApplyBlockedEvent {
    std::string operationKey;
};
struct CropBandCutActiveEvent {
    bool active = false;
};
struct CropBandCutReadyEvent {
    bool ready = false;
};
struct CropCircleCutSupportedEvent {
    bool supported = false;
};
// The line on screen was already applied to the mesh on screen.
struct CropLineConsumedEvent {
    bool consumed = false;
};
struct CropLoopClosedEvent {
    bool closed = false;
};
struct CropOpenLineReadyEvent {
    bool ready = false;
};
struct CropSelectionControlsVisibleEvent {
    bool visible = false;
};
// The piece to keep (0-based), the number of pieces, and the share (0..1) of the surface's
// area the piece keeps (negative when not known).
struct CropSelectionStatusEvent {
    std::int32_t selectedIndex = 0;
    std::int32_t regionCount = 0;
    double keptShare = -1.0;
};

} // namespace crop

} // namespace fendral::tools
