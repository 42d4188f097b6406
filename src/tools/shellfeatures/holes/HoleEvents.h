#pragma once

// The hole step's requests (from its page, through the tool wiring) and the hole handler's
// answers.

#include <string>

namespace fendral::tools::shellfeatures {

struct HsdHoleGenerateRequestedEvent {
    double minRadiusMm = 1.0;
    double maxRadiusMm = 2.0;
    double falloffMm = 28.0;
    double bridgeGapMm = 2.0;
    double borderOffsetMm = 4.0;
    int shapeSides = 1;
    int patternMode = 0; // 1 spiral, anything else lattice
};

struct HsdHoleApplyRequestedEvent { };
struct HsdHoleClearRequestedEvent { };
// Stops the running vent cut; it then answers HsdHoleApplyFinishedEvent (not ok, cancelled).
struct HsdHoleCancelRequestedEvent { };

// Region drawing: mode on (discarding every region) and off (keeping them), finishing the
// loop being drawn, and loading or removing a finished region by its list index.
struct HsdHoleRegionActivateRequestedEvent { };
struct HsdHoleRegionDeactivateRequestedEvent { };
struct HsdHoleRegionFinishRequestedEvent { };
struct HsdHoleRegionEditRequestedEvent {
    int index = -1;
};
struct HsdHoleRegionDeleteRequestedEvent {
    int index = -1;
};

// At the end of every preview, shown or refused.
struct HsdHolePreviewReadyEvent {
    bool ok = false;
    int holeCount = 0;
    std::string statusKey;
};

// An apply waits behind another feature's job; busyOperation is that job's label key.
struct HsdHoleApplyBlockedEvent {
    std::string busyOperation;
};

struct HsdHoleApplyStartedEvent { };

struct HsdHoleApplyProgressEvent {
    int percent = 0;
};

struct HsdHoleApplyFinishedEvent {
    bool ok = false;
    std::string statusKey;
    // Stopped on the user's request; nothing was cut.
    bool cancelled = false;
    // On success: the vents now through the wall, and those of the layout the cut left out
    // (no whole wall under them), which the status then names.
    int holesCut = 0;
    int holesLeftOut = 0;
};

// The finished regions: how many, and which one is loaded for editing (-1 none).
struct HsdHoleRegionListChangedEvent {
    int count = 0;
    int editingIndex = -1;
};

struct HsdHoleRegionLoopStateChangedEvent {
    bool closed = false;
};

} // namespace fendral::tools::shellfeatures
