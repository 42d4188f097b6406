#pragma once

#include "geometry/toecap/ToeCapParams.h"

#include <string>

// Events of the toe cap step. The requests come from the toe cap page through its binder (the
// activation from the step change); the answers are published by the toe cap handler, and so
// is ToeCapBoxMetricsEvent (declared beside the page that shows it).

namespace fendral::tools::toecap {

struct ToeCapActivateRequestedEvent { };
struct ToeCapDeactivateRequestedEvent { };
// 0 first metatarsal head, 1 fifth metatarsal head, 2 heel.
struct ToeCapPickPointRequestedEvent {
    int index = 0;
};
struct ToeCapParamsChangedEvent {
    ::fendral::geometry::toecap::ToeCapShapeParams shape;
    double cutOffsetMm = 0.0;
    double bandMm = 15.0;
};
struct ToeCapApplyRequestedEvent { };
struct ToeCapClearRequestedEvent { };

struct ToeCapPointsStateEvent {
    int picked = 0;
    int required = 3;
};
struct ToeCapPrefillStateEvent {
    int prefilledCount = 0;
    bool fromInsoles = false;
    int pendingIndex = -1;
};
struct ToeCapMarkerPlacedEvent {
    int index = -1;
};
struct ToeCapApplyFinishedEvent {
    bool success = false;
    std::string message; // translated text (UTF-8)
};

} // namespace fendral::tools::toecap
