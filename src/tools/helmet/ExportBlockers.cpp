#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "tools/helmet/DesignSnapshot.h"
#include "tools/helmet/HelmetExportGate.h"

#include <cmath>

namespace fendral::tools::helmet::session {

namespace {

QString exportBlockerSynostosisDetails(const DesignSnapshot& s)
{
    QStringList details;
    if (s.lambdoidSuspected)
        details << core::Lang::s(s.lambdoidRightSide ? "hsd_syn_lambdoid_right" : "hsd_syn_lambdoid_left");
    if (s.sagittalSuspected)
        details << core::Lang::s("hsd_syn_sagittal");
    return details.join(QStringLiteral("; "));
}

void exportBlockerFitRows(const DesignSnapshot& s, QStringList& out)
{
    using core::measure::formatArea;
    using core::measure::formatLength;
    const HelmetFitReport& fit = s.fitReport;
    // A minimum clearance that is not a number says nothing about the fit.
    const bool minimumKnown = std::isfinite(fit.minClearanceMm);
    if (!fit.valid || !minimumKnown)
        out << core::Lang::s("hel_blk_fit_invalid");
    if (fit.penetrationCount != 0)
        out << core::Lang::s("hel_blk_fit_collision")
                   .arg(formatArea(fit.penetrationAreaMm2 / 100.0, 1), formatLength(fit.maxPenetrationMm, 1));
    if (minimumKnown && fit.minClearanceMm < kClearanceNoiseBandMm && fit.penetrationCount == 0)
        out << core::Lang::s("hel_blk_fit_min_clearance_noise").arg(formatLength(fit.minClearanceMm, 2));
    for (const HelmetFitIssue& issue : fit.issues) {
        if (issue.severity != 2)
            continue;
        // A collision is reported by its figures above; one the figures do not show still blocks.
        if (issue.code == "COLLISION" && fit.penetrationCount != 0)
            continue;
        if (issue.code == "LOOSE_HOLD")
            out << core::Lang::s("hel_blk_fit_loose").arg(formatLength(issue.value, 1));
        else
            out << core::Lang::s("hel_blk_fit_other").arg(QString::fromStdString(issue.message));
    }
}

} // namespace

QStringList DesignSnapshot::blockerTexts() const
{
    using core::measure::formatLength;
    QStringList out;
    const bool railPath = onRail();

    if (!hasTarget)
        out << core::Lang::s("hel_blk_no_target");
    else if (!(targetConfidence > 0.0)) // a non-finite score blocks too, as it does readiness
        out << core::Lang::s("hel_blk_target_conf_zero");

    if (railPath && !railMeasured)
        out << core::Lang::s("hel_blk_rail_not_measured");
    if (!railPath) {
        if (!targetCommitted && !zonesApplied && !linerReady) {
            out << core::Lang::s("hel_blk_rail_not_committed");
        } else {
            if (!zonesApplied)
                out << core::Lang::s("hel_blk_zones_not_applied");
            if (!(linerReady && innerReady))
                out << core::Lang::s("hel_blk_no_liner_inner");
        }
    }

    // A rail measurement without a built shell counts as no shell too.
    if (!shellBuilt && (pipelineStarted() || railMeasured))
        out << core::Lang::s("hel_blk_no_shell");
    if (shellBuilt) {
        if (!shellWatertight)
            out << core::Lang::s("hel_blk_shell_open");
        if (shellCrossingPairs > 0)
            out << core::Lang::counted("hel_blk_shell_crossing", shellCrossingPairs).arg(shellCrossingPairs);
        // A measurement that counted no part at all says nothing of a split. The pipeline's
        // shell is one solid until the lid cuts it, whatever was counted.
        if (railMeasured && mainParts <= 0)
            out << core::Lang::s("hel_blk_parts_unknown");
        const bool pipelineShell = !railMeasured && pipelineStarted();
        if ((railMeasured && mainParts == 1) || (pipelineShell && (!shellSplitByLid || mainParts == 1)))
            out << core::Lang::s("hel_blk_parts_single");
        else if ((railMeasured || pipelineShell) && mainParts > 2)
            out << core::Lang::s("hel_blk_parts_count").arg(mainParts);
        if (!shellNoCompression)
            out << core::Lang::s("hel_blk_shell_compress").arg(formatLength(shellMinClearanceMm, 1));
        if (cavityVolumeChecked && !cavityVolumeOk)
            out << core::Lang::s("hel_blk_shell_volume");
        if (!shellWallOk)
            out << core::Lang::s("hel_blk_shell_thin").arg(formatLength(shellMinWallMm, 1));
        // The wall measured in the shell the export writes: what its gate would refuse blocks
        // here too, so the page, the report's decision and the export agree.
        else
            out << mesh::wallShortfallTexts(exportWall, helmetExportExpectations(*this));
        if (!donningChecked)
            out << core::Lang::s("hel_blk_donning_unknown");
        else if (!(donningUndercutMm <= 0.0) && !donningOk) // an unknown undercut blocks too
            out << core::Lang::s("hel_blk_donning").arg(formatLength(donningUndercutMm, 0));
    }

    if (!fitPresent && (pipelineStarted() || railMeasured))
        out << core::Lang::s("hel_blk_fit_not_run");
    else if (fitPresent)
        exportBlockerFitRows(*this, out);

    if (!checkAlignment)
        out << core::Lang::s("hel_blk_check_align");
    if (!checkMetrics)
        out << core::Lang::s("hel_blk_check_metrics");
    if (!checkTarget)
        out << core::Lang::s("hel_blk_check_target");
    if (!checkTrimZones)
        out << core::Lang::s(pipelineStarted() ? "hel_blk_check_zones" : "hel_blk_check_trim");
    if (!checkFit)
        out << core::Lang::s("hel_blk_check_fit");
    if (!checkParentInfo)
        out << core::Lang::s("hel_blk_check_parent_info");

    if (!sutureConfirmationHolds()) {
        out << core::Lang::s("hel_blk_suture");
        if (synostosisSuspected)
            out << core::Lang::s("hel_blk_synostosis").arg(exportBlockerSynostosisDetails(*this));
    }
    if (!approvalHolds())
        out << core::Lang::s("hel_blk_no_orthotist_approval");
    return out;
}

std::vector<std::string> DesignSnapshot::exportBlockers() const
{
    std::vector<std::string> texts;
    for (const QString& text : blockerTexts())
        texts.push_back(text.toStdString());
    return texts;
}

} // namespace fendral::tools::helmet::session
