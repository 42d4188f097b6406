#pragma once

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
    // Without success: the translation key of the reason (no scan, busy history, no method
    // made a target, the scan changed meanwhile, the computation stopped).
    std::string failureReasonKey;
};

// The generated target became the working mesh (execute and redo) or stopped being it (undo).
struct HelmetTargetCommittedEvent {
    bool committed = false;
};

} // namespace fendral::tools::helmet
