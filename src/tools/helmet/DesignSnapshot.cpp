/*
 * Derives the seating text and the readiness verdicts of a design from the snapshot's stored
 * fields. Only updateSeatingSummary() writes; the predicates recompute from the current fields at
 * every call. They read fitReport itself, not the seating copy, so that copy goes stale unless it
 * is refreshed after the fit changes. isExportReady() joins the shell, fit, confirmation and
 * checklist verdicts, while fitWarningCount() has no part in it.
 */
#include "tools/helmet/DesignSnapshot.h"

#include "tools/helmet/HelmetExportGate.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace fendral::tools::helmet::session {

void DesignSnapshot::updateSeatingSummary()
{
    seatingFitPresent = fitPresent;
    seatingMinClearanceMm = fitReport.minClearanceMm;
    seatingMedianClearanceMm = fitReport.medianClearanceMm;
    seatingMaxPenetrationMm = fitReport.maxPenetrationMm;
    seatingPenetrationCount = fitReport.penetrationCount;
    // Without a fit the figures above are still copied, so readers must look at seatingFitPresent
    // before using them.
    if (!fitPresent) {
        seatingSummary.clear();
        return;
    }
    // The summary is a log text: "." as decimal point whatever the process locale.
    std::ostringstream line;
    line.imbue(std::locale::classic());
    // The first matching case wins, so penetrating points are reported even when the minimum
    // clearance is within the noise band. The area is stored in mm²: 250 becomes "2.50 cm²".
    line << std::fixed << std::setprecision(2);
    if (!fitReport.valid)
        line << "Oturma kontrolü geçersiz";
    else if (seatingPenetrationCount > 0)
        line << "Gömülme: " << fitReport.penetrationAreaMm2 / 100.0 << " cm², en derin " << seatingMaxPenetrationMm
             << " mm";
    else if (seatingMinClearanceMm < kClearanceNoiseBandMm)
        line << "En küçük boşluk gürültü bandı altında: " << seatingMinClearanceMm << " mm";
    else
        line << "Oturma temiz — min " << seatingMinClearanceMm << " mm, medyan " << seatingMedianClearanceMm << " mm";
    seatingSummary = line.str();
}

bool DesignSnapshot::isFitClean() const
{
    const bool blockingIssue = std::any_of(fitReport.issues.begin(), fitReport.issues.end(),
                                           [](const HelmetFitIssue& issue) { return issue.severity == 2; });
    // The finite check matters for positive infinity, which would pass the comparison. A minimum
    // of exactly -0.15 mm is accepted, -0.16 mm is not.
    return fitPresent && fitReport.valid && fitReport.penetrationCount == 0 &&
           std::isfinite(fitReport.minClearanceMm) && fitReport.minClearanceMm >= kClearanceNoiseBandMm &&
           !blockingIssue;
}

int DesignSnapshot::fitWarningCount() const
{
    if (!fitPresent)
        return 0;
    return static_cast<int>(
        std::count_if(fitReport.issues.begin(), fitReport.issues.end(),
                      [](const HelmetFitIssue& issue) { return issue.severity < 2 && issue.code != "COLLISION"; }));
}

bool DesignSnapshot::isShellValid() const
{
    // A crossing count of -1 (not counted) passes like 0, and the cavity volume counts only once
    // checked.
    return shellBuilt && shellWatertight && shellCrossingPairs <= 0 && shellNoCompression && shellWallOk &&
           !mesh::wallShortfalls(exportWall, helmetExportExpectations(*this)).any() && isSplitFrontAndBack() &&
           (!cavityVolumeChecked || cavityVolumeOk);
}

bool DesignSnapshot::isSplitFrontAndBack() const
{
    if (railMeasured)
        return mainParts == 2;
    // With the lid cut recorded, 0 (not counted) or 2 main parts pass; 1 or 3 fail.
    if (pipelineStarted())
        return shellSplitByLid && mainParts != 1 && mainParts <= 2;
    return true;
}

bool DesignSnapshot::isChecklistComplete() const
{
    return checkAlignment && checkMetrics && checkTarget && checkTrimZones && checkFit && checkParentInfo;
}

bool DesignSnapshot::sutureConfirmationHolds() const
{
    // A confirmation given for scan 3 stops holding once the owner is scan 4, even with its flag
    // still set.
    return sutureConfirmed && sutureConfirmedForPatientId == ownerPatientId &&
           sutureConfirmedForScanSerial == ownerScanSerial;
}

bool DesignSnapshot::approvalHolds() const
{
    return approved && approvedForPatientId == ownerPatientId && approvedForScanSerial == ownerScanSerial;
}

bool DesignSnapshot::isExportReady() const
{
    // Once the zones, liner or inner surface exist the design follows the pipeline path: a rail
    // measurement taken before then no longer completes it.
    const bool railComplete = onRail() && railMeasured;
    const bool pipelineComplete = zonesApplied && linerReady && innerReady;
    // An undercut of 0 or less needs no donningOk, but the donning check must have run.
    return hasTarget && targetConfidence > 0.0 && (railComplete || pipelineComplete) && isShellValid() &&
           donningChecked && (donningUndercutMm <= 0.0 || donningOk) && isFitClean() && sutureConfirmationHolds() &&
           approvalHolds() && isChecklistComplete();
}

} // namespace fendral::tools::helmet::session
