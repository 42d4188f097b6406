#pragma once

// Requests of the cranial step's target section, as the tool wiring publishes them on the
// workspace bus for the helmet design pipeline.

#include <string>

namespace fendral::ui {

// Generate the helmet target from the working mesh. requestId is "helmet-target-<n>" or, for
// a live preview, "helmet-target-live-<n>". Percentages are of the head's measures; lengths
// are millimetres; a negative shell offset leaves the growth room to the design chain's
// default.
struct HelmetTargetApplyRequestedEvent {
    std::string requestId;
    double sym = 1.0;
    double ratio = 0.0;
    double local = 0.0;
    double targetCiPct = 0.0;
    double targetCvaiPct = 3.5;
    double currentCi = 0.0;
    double currentCvai = 0.0;
    double shellOffsetMm = -1.0;
    bool apply = true;
    bool reserved = false;
    bool live = false;
};

// Make the generated target the working mesh.
struct HelmetTargetCommitRequestedEvent { };

// Measure how the working scan's volume divides between its left and right halves, in
// horizontal slices sliceStepMm apart (the profile keeps it within its own range; 0 asks for
// its finest). requestId is "helmet-volume-profile-<n>".
struct HelmetVolumeProfileRequestedEvent {
    std::string requestId;
    double sliceStepMm = 0.0;
};

// Show or hide the target's clearance map: where it stands off the scan (gap) or would press
// into it (pressure).
struct HelmetClearanceMapToggledEvent {
    bool on = false;
};

// Show or hide the curvature colours of the working mesh; kind 0 Gaussian, 1 mean, 2 and 3
// the larger and the smaller principal curvature.
struct HelmetCurvatureToggleRequestedEvent {
    bool on = false;
    int kind = 1;
};

// Bump regions marked on the scan for the target: mode on (discarding every region) and off
// (keeping them), finishing the loop being drawn, loading or removing a finished region by
// its list index, and removing them all.
struct HsdBumpRegionActivateRequestedEvent { };
struct HsdBumpRegionDeactivateRequestedEvent { };
struct HsdBumpRegionFinishRequestedEvent { };
struct HsdBumpRegionEditRequestedEvent {
    int index = -1;
};
struct HsdBumpRegionDeleteRequestedEvent {
    int index = -1;
};
struct HsdBumpRegionClearRequestedEvent { };

} // namespace fendral::ui
