#pragma once

#include "geometry/head/CranialIndices.h"
#include "mesh/geom/WallRays.h"
#include "geometry/helmet/HelmetCheckRecords.h"
#include "geometry/helmet/LidSeatBox.h"

#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

// The whole state of the current helmet design as one value: design parameters, stage
// flags, shell checks and figures, fit, clinical confirmations, revisions, log and the
// checklist. The design session hands out copies; a copy is independent and needs no lock.
// The export blockers and readiness predicates are pure functions of a copy.
namespace fendral::tools::helmet::session {

// A minimum clearance from this value up is measurement noise, below it a real penetration.
constexpr double kClearanceNoiseBandMm = -0.15;

struct DesignSnapshot {
    // Design parameters, stored as given (the callers range-check them).
    double asymmetryCorrection = 1.0; // share of the left-right asymmetry corrected
    double ratioCorrection = 0.0; // share by which the cephalic index is pulled to normal
    double localCorrection = 0.0; // share by which local bossing is suppressed
    double targetCiPct = 82.0;
    double linerThicknessMm = 10.0;
    double wallThicknessMm = 4.0;
    double activeMinMm = 1.5; // holding band clearance
    double activeMaxMm = 2.5;
    double passiveMinMm = 6.0; // growth band total gap
    double passiveMaxMm = 8.0;
    double smoothingSigmaMm = 8.0;

    // Target.
    bool targetCommitted = false; // the target is the working ("default") mesh
    geometry::head::CranialDeformityAssessment calvariaMetrics;
    geometry::head::CranialDeformityAssessment targetMetrics;
    // The scan on the target's slice where that lies above the scan's widest slice (the
    // target's rim lies higher); invalid when both are measured on the widest slice.
    geometry::head::CranialDeformityAssessment calvariaOnTargetSlice;
    double targetConfidence = 0.0;
    bool targetWatertight = false; // only ever true together with hasTarget
    bool hasTarget = false;

    // Pipeline stages.
    bool zonesApplied = false;
    bool linerReady = false;
    bool innerReady = false;
    bool shellBuilt = false;
    // What the pipeline's built shell is made of: cut by the lid into front and back, and the
    // keys of the lock parts the volume step added (one per lock seat).
    bool shellSplitByLid = false;
    std::int32_t shellLockKeys = 0;
    // The lock seats of the lid's plan now, and the space each takes in the split shell.
    std::int32_t lidLockSeats = 0;
    std::vector<LidSeatBox> lidSeatBoxes;
    // Shell checks.
    bool shellWatertight = false;
    std::int64_t shellCrossingPairs = -1; // -1: not counted
    bool shellNoCompression = false;
    bool shellWallOk = false;
    double shellMinWallMm = 0.0;
    double shellMinClearanceMm = 0.0;
    bool donningChecked = false;
    double donningUndercutMm = 0.0;
    bool donningOk = false;
    std::int32_t donningClosedLevels = 0;
    bool cavityVolumeChecked = false;
    bool cavityVolumeOk = false;
    // The pipeline shell's wall as the export gate measures it, by rays in the shell as the
    // lid, the vents and the locks left it (the fit measures it), and the
    // mesh::surfaceFingerprint of that shell; no samples until measured, and withdrawn when a
    // step counts the shell anew or the shell to be exported is found to be another.
    mesh::WallRayFigures exportWall;
    std::uint64_t exportWallSurface = 0;
    // The last rail-shell measurement ("Measure and check").
    bool railMeasured = false;
    // The fingerprint (mesh::surfaceFingerprint) of the working mesh that measurement judged;
    // 0 when not known.
    std::uint64_t railMeasuredSurface = 0;
    std::int32_t openEdgeLoops = 0;
    std::int32_t shellComponents = 0;
    // The shell's parts as last counted (by the shell build, the lid split, the volume step,
    // the fit or the rail measurement): main parts of at least a tenth of its area and the
    // small bodies beside them (the locks). 0 main parts: not counted.
    std::int32_t mainParts = 0;
    std::int32_t lockParts = 0;
    std::int32_t excludedLockSeats = 0;
    std::int32_t lockSeats = 0; // of the last rail-shell measurement
    double materialVolumeCc = 0.0;
    std::int64_t triangleCount = 0;
    double outerSizeXMm = 0.0;
    double outerSizeYMm = 0.0;
    double outerSizeZMm = 0.0;

    // Fit.
    HelmetFitReport fitReport;
    bool fitPresent = false;

    // Whose design this is: the patient and the working scan it was made for. The scan is
    // numbered among the scans loaded into the workspace (0 before the first) and named by
    // its file.
    std::string ownerPatientId;
    std::uint64_t ownerScanSerial = 0;
    std::string ownerScanName;

    // Clinical confirmations, each with the patient and scan it was given for.
    bool approved = false;
    std::string approvedForPatientId;
    std::uint64_t approvedForScanSerial = 0;
    std::string approvalNote;
    std::string approvedBy; // the approver's display name
    std::string approvedById; // and account id
    std::string approvedAt;
    bool sutureConfirmed = false;
    std::string sutureConfirmedBy; // the confirming physician's display name
    std::string sutureConfirmedById; // and account id
    std::string sutureConfirmedForPatientId;
    std::uint64_t sutureConfirmedForScanSerial = 0;
    bool synostosisScreened = false;
    bool synostosisSuspected = false;
    bool lambdoidSuspected = false;
    bool lambdoidRightSide = false;
    bool sagittalSuspected = false;
    std::string synostosisText;

    // Bookkeeping.
    std::string targetMethod = "None"; // "GrowthShell", "Spectrum", "Mirror", "Unknown" or "None"
    std::uint64_t revision = 0;
    std::uint64_t exportedRevision = 0;
    std::vector<std::string> designLog;
    bool checkAlignment = false;
    bool checkMetrics = false;
    bool checkTarget = false;
    bool checkTrimZones = false;
    bool checkFit = false; // derived from the stored fit, never taken from a caller
    bool checkParentInfo = false;

    // Seating copy of the fit, kept by updateSeatingSummary().
    bool seatingFitPresent = false;
    double seatingMinClearanceMm = 0.0;
    double seatingMedianClearanceMm = 0.0;
    double seatingMaxPenetrationMm = 0.0;
    std::int64_t seatingPenetrationCount = 0;
    std::string seatingSummary; // one Turkish line, numbers with "." and two decimals

    // Copies the fit figures into the seating fields and composes seatingSummary.
    void updateSeatingSummary();

    // A fit is present, valid, without penetrating points, with its minimum clearance within
    // the noise band (a non-finite minimum is not) and without a blocking issue.
    bool isFitClean() const;
    // The fit's issues that do not block (severity below 2) and are not penetrations, which
    // the pressure rows show: a fit with any of them is clean but not without warnings.
    int fitWarningCount() const;
    bool isShellValid() const;
    // The helmet is in front and back: on the rail as measured, on the pipeline cut by the lid
    // (and not counted as one piece or more than two since). True before either road has a shell.
    bool isSplitFrontAndBack() const;
    bool isChecklistComplete() const;
    // Every stage of the rail or the pipeline path complete and clean, the clinical
    // confirmations given and the checklist ticked. True exactly when blockerTexts() is empty.
    // Once the zones, liner or inner surface exist the design follows the pipeline (zones,
    // liner, shell) rather than the rail.
    bool pipelineStarted() const { return zonesApplied || linerReady || innerReady; }
    // The target committed as the working mesh and the wall made by the volume step from it,
    // which the rail measurement then judges.
    bool onRail() const { return targetCommitted && !pipelineStarted(); }
    bool isExportReady() const;

    // The confirmations given for this design's own patient and scan; one recorded for
    // another counts as not given.
    bool sutureConfirmationHolds() const;
    bool approvalHolds() const;

    // A helmet target exists and the design changed after its last STL export.
    bool hasUnexportedChanges() const { return hasTarget && revision != exportedRevision; }

    // Why the design may not be exported yet, in the current UI language and length unit;
    // empty exactly when isExportReady(). Reads the language and unit settings, so it runs on any thread.
    QStringList blockerTexts() const;
    std::vector<std::string> exportBlockers() const; // the same texts in UTF-8
};

// The undo record of the pipeline's steps: the design parameters, stage flags, shell checks,
// the shell's parts as counted and the fit, without the rail measurement's own figures.
struct HelmetDesignCheckpoint {
    double asymmetryCorrection = 1.0;
    double ratioCorrection = 0.0;
    double localCorrection = 0.0;
    double targetCiPct = 82.0;
    double linerThicknessMm = 10.0;
    double wallThicknessMm = 4.0;
    double activeMinMm = 1.5;
    double activeMaxMm = 2.5;
    double passiveMinMm = 6.0;
    double passiveMaxMm = 8.0;
    double smoothingSigmaMm = 8.0;
    bool zonesApplied = false;
    bool linerReady = false;
    bool innerReady = false;
    bool shellBuilt = false;
    bool shellWatertight = false;
    std::int64_t shellCrossingPairs = -1;
    bool shellNoCompression = false;
    bool shellWallOk = false;
    double shellMinWallMm = 0.0;
    double shellMinClearanceMm = 0.0;
    bool donningChecked = false;
    double donningUndercutMm = 0.0;
    bool donningOk = false;
    std::int32_t donningClosedLevels = 0;
    bool cavityVolumeChecked = false;
    bool cavityVolumeOk = false;
    bool shellSplitByLid = false;
    std::int32_t shellLockKeys = 0;
    std::int32_t openEdgeLoops = 0;
    std::int32_t shellComponents = 0;
    std::int32_t mainParts = 0;
    std::int32_t lockParts = 0;
    std::int64_t triangleCount = 0;
    double outerSizeXMm = 0.0;
    double outerSizeYMm = 0.0;
    double outerSizeZMm = 0.0;
    bool fitPresent = false;
    HelmetFitReport fitReport;
};

} // namespace fendral::tools::helmet::session
