#pragma once

#include "geometry/helmet/CranialVolumeProfile.h"

#include <string>

namespace fendral::tools::helmet {

// A helmet target generation ended; when success is set the mesh "helmetTarget" holds it.
struct TargetShapeGeneratedEvent {
    bool success = false;
    std::string strategy; // "GrowthShell", "Mirror" or "Spectrum"
    double cvaiBeforePct = 0.0;
    double cvaiAfterPct = 0.0;
    double growthAllowanceMm = 0.0;
    bool clearanceLegend = false;
    double pressureLegendMm = 0.0;
    double gapLegendMm = 0.0;
    // With success: the target CVAI asked for (negative when none was) and whether the
    // result stays short of it by more than the margin the step allows.
    double targetCvaiPct = -1.0;
    bool shortOfTarget = false;
    // Without success: the translation key of the reason (no scan, busy history, no method
    // made a target, the scan changed meanwhile, the computation stopped).
    std::string failureReasonKey;
};

// The answer to a HelmetVolumeProfileRequestedEvent: the working scan's profile (not valid,
// with its diagnostics, when the scan could not be profiled). Its negative-x half is the
// head's left, its positive-x half the right.
struct CranialVolumeProfileReadyEvent {
    std::string requestId;
    CranialVolumeProfile profile;
};

// The generated target became the working mesh (execute and redo) or stopped being it (undo).
struct HelmetTargetCommittedEvent {
    bool committed = false;
};

// The bump loop being drawn: closed, and whether a finished region is loaded for editing.
// Finishing is possible when either is set.
struct HsdBumpRegionLoopStateChangedEvent {
    bool closed = false;
    bool editing = false;
};

// The finished bump regions: how many, and which one is loaded for editing (-1 none).
struct HsdBumpRegionListChangedEvent {
    int count = 0;
    int editingIndex = -1;
};

} // namespace fendral::tools::helmet
