#pragma once

#include <string>
#include <vector>

// Events of the mould step. The requests come from the mould page through its binder; the
// answers are published by the mould handler. The view's mouse events of tool mode 54 are
// in viewport/InputEvents.h.

namespace fendral::tools::mold {

struct MoldActivateRequestedEvent { };
struct MoldParamsChangedEvent {
    double depthMm = 5.0;
    double bandMm = 8.0;
    int smoothingPasses = 8;
};
struct MoldApplyRequestedEvent { };
struct MoldConfirmRequestedEvent { };
struct MoldBackToSplineRequestedEvent { };
struct MoldClearRequestedEvent { };
struct MoldRegionSideToggledEvent {
    bool otherSide = false;
};
struct MoldTrimLineTypeChangedEvent {
    int type = 0; // 0 Solid, 1 PLS
};
struct MoldTrimLinePickRefRequestedEvent { };
struct MoldTrimLineUndoRefRequestedEvent { };
struct MoldTrimLineRedoRefRequestedEvent { };
struct MoldTrimLineGenerateRequestedEvent { };
struct MoldTrimLineParamsChangedEvent {
    std::vector<double> values;
};

struct MoldLoopStateChangedEvent {
    bool closed = false;
};
struct MoldPreviewControlsVisibleEvent {
    bool visible = false;
};
// 0 no automatic line, 1 AFO, 2 leg.
struct MoldTrimLineKindEvent {
    int kind = 0;
};
struct MoldTrimLineReadyEvent {
    bool ok = false;
    std::string message; // translated text (UTF-8)
    int picked = 0;
    int needed = 0;
    bool ready = false;
};
struct MoldApplyStartedEvent { };
struct MoldApplyFinishedEvent {
    bool ok = false;
    std::string message; // translated text, empty on success
};
struct MoldConfirmFinishedEvent {
    bool ok = false;
};

} // namespace fendral::tools::mold
