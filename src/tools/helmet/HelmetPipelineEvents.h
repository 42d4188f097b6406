#pragma once

// What the helmet design pipeline answers to the zones, liner offset and shell build
// requests of the helmet pages (ui/panels/HelmetShellPageEvents.h), on the workspace bus.
// Reason fields are translation keys, empty when there is none.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace fendral::tools::helmet {

namespace report {
struct CapturedViews;
} // namespace report

// The zones and clearance were applied (or failed), or their application was undone.
struct HelmetZonesAppliedEvent {
    bool success = false;
    std::string failureReasonKey;
    bool undo = false;
};

// The liner offset and inner shell surface were made (or failed), or were undone.
struct InnerSurfaceFinishedEvent {
    bool success = false;
    std::string failureReasonKey;
    bool undo = false;
};

// The solid shell build and the checks of the built shell.
struct ShellBuildFinishedEvent {
    bool success = false;
    int ventCount = 0;
    bool watertight = false;
    bool wallThickEnough = false;
    double thinnestWallMm = 0.0;
    bool noCompression = false;
    double minGapMm = 0.0;
    // Above 0 when the shell cannot be put on.
    double undercutMm = 0.0;
    std::string failureReasonKey;
    // On a failed build: what was measured wrong, in the user's language (empty when the
    // key says it all).
    std::string failureDetail;
    // The shell built again from the inner surface a crop cut: the crop's work stands.
    bool followsCrop = false;
    // Stopped on the user's request: nothing was built or changed (failureReasonKey says so).
    bool cancelled = false;
    // Pairs of the shell's triangles that cross each other (0 for a sound shell).
    std::int64_t crossingPairs = 0;
    // The inner-volume check: the cavity the head has (cm³) against the head and three weeks of
    // its growth; not made when the head's circumference or a closed cavity was missing.
    bool cavityChecked = false;
    bool cavityHoldsGrowth = false;
    double cavityVolumeCc = 0.0;
    double requiredVolumeCc = 0.0;
    // The plane that closed the cavity and the head for it: a point, and its unit normal
    // towards the crown.
    std::array<double, 3> cavityPlaneOrigin{0.0, 0.0, 0.0};
    std::array<double, 3> cavityPlaneNormal{0.0, 0.0, 0.0};
};

// The helmet pages refresh themselves from the design session.
struct HelmetDesignStatusChangedEvent { };

// "Measure and check" of the working mesh as the finished shell against the stored head scan.
struct RailShellMeasureRequestedEvent { };

struct RailShellMeasureFinishedEvent {
    bool success = false;
    std::string errorKey;
};

// The foam fit of the head scan in the liner's contact surface.
struct FitValidationRequestedEvent {
    std::string requestId;
};

// The orthotist gave or withdrew the helmet design's approval on the validate page.
struct HelmetOrthotistApprovalEvent {
    bool approved = false;
    std::string note; // UTF-8
};

struct FitValidationFinishedEvent {
    bool skipped = false;
    std::string skipReasonKey;
};

// Published before an export or a report reads the design session: stages made from an
// earlier helmet target than the current one are withdrawn first.
struct HelmetExportPreflightEvent { };

// The helmet report's pictures: the subscriber renders them into `views` before publish
// returns (GUI thread).
struct HelmetReportViewsRequestedEvent {
    std::shared_ptr<report::CapturedViews> views;
};

} // namespace fendral::tools::helmet
