/*
 * Turns a helmet design session into a printed PDF report. runHelmetReport turns away a design
 * without a target, then gives runReportExport the prompt, the progress text and a write callback.
 * That callback gathers the report data, flattens it with helmetReportInputOf and prints it to the
 * chosen path. The flattening reads the design from the one snapshot inside the data, so verdicts,
 * measures and signatures in a report describe the same state. The prompt is a parameter, and
 * standardHelmetReportPrompt supplies the one that opens the runner's own dialog.
 */
#include "app/connections/HelmetReportRequest.h"

#include "app/connections/ReportRun.h"
#include "core/i18n/Lang.h"
#include "reports/cranial/ReportModel.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetExportGate.h"
#include "geometry/helmet/ShellMeasurement.h"

#include <QDate>

namespace fendral::app {

namespace hr = reports::helmetreport;
namespace cr = reports::cranialreport;

namespace {

// The numbers are copied even when valid is false, so a reader has to test valid first. The slice
// height is not carried over, which is why helmetReportInputOf works out the height difference
// from the snapshot itself.
hr::HeadAssessment assessmentOf(const geometry::head::CranialDeformityAssessment& a)
{
    hr::HeadAssessment out;
    out.valid = a.valid;
    out.cvai = a.cvai;
    out.cva = a.cva;
    out.cephalicIndex = a.cephalicIndex;
    out.ciClass = a.ciClass;
    out.headLength = a.headLength;
    out.headWidth = a.headWidth;
    out.circumference = a.circumference;
    out.diagonal1 = a.diagonal1;
    out.diagonal2 = a.diagonal2;
    out.earLandmarksValid = a.earLandmarksValid;
    out.tragusShiftAp = a.tragusShiftAp;
    return out;
}

std::vector<hr::ViewImage> viewsOf(const std::vector<tools::helmet::report::NamedViewImage>& views)
{
    std::vector<hr::ViewImage> out;
    for (const auto& view : views)
        out.push_back({view.name, view.image});
    return out;
}

} // namespace

hr::ReportInput helmetReportInputOf(const tools::helmet::report::HelmetReportData& data)
{
    const tools::helmet::session::DesignSnapshot& s = data.design;
    hr::ReportInput in;
    hr::HelmetDesign& d = in.design;
    d.hasTarget = s.hasTarget;
    d.targetConfidence = s.targetConfidence;
    d.targetCommitted = s.targetCommitted;
    d.railMeasured = s.railMeasured;
    d.shellBuilt = s.shellBuilt;
    d.shellWatertight = s.shellWatertight;
    d.shellNoCompression = s.shellNoCompression;
    d.shellWallOk = s.shellWallOk;
    d.shellMinWallMm = s.shellMinWallMm;
    d.minimumWallMm = tools::helmet::validation::kRailAcceptedMinimumWallMm;
    d.exportWall = tools::helmet::exportWallOf(s);
    d.donningChecked = s.donningChecked;
    d.donningUndercutMm = s.donningUndercutMm;
    // Fed by donningOk, a flag apart from donningChecked, so the report can tell a check that ran
    // from one that passed.
    d.lidOpeningVerified = s.donningOk;
    d.openEdgeLoops = s.openEdgeLoops;
    d.mainParts = s.mainParts;
    d.lockParts = s.lockParts;
    d.excludedLockSeats = s.excludedLockSeats;
    d.materialVolumeCc = s.materialVolumeCc;
    d.triangleCount = s.triangleCount;
    d.outerSizeXMm = s.outerSizeXMm;
    d.outerSizeYMm = s.outerSizeYMm;
    d.outerSizeZMm = s.outerSizeZMm;
    // Whether a fit exists comes from the snapshot, whether it is valid from the fit report. The
    // figures below are copied in either case.
    d.fit.run = s.fitPresent;
    d.fit.valid = s.fitReport.valid;
    d.fit.minClearanceMm = s.fitReport.minClearanceMm;
    d.fit.maxPenetrationMm = s.fitReport.maxPenetrationMm;
    d.fit.penetrationCount = s.fitReport.penetrationCount;
    d.fit.penetrationAreaMm2 = s.fitReport.penetrationAreaMm2;
    d.fit.medianClearanceMm = s.fitReport.medianClearanceMm;
    for (const auto& issue : s.fitReport.issues)
        d.fit.issues.push_back({issue.severity, issue.code, issue.message});
    d.fitClean = s.isFitClean();
    d.current = assessmentOf(s.calvariaMetrics);
    d.target = assessmentOf(s.targetMetrics);
    d.currentOnTargetSlice = assessmentOf(s.calvariaOnTargetSlice);
    // The difference needs both slice heights, so without two valid assessments the field keeps
    // its default. With the target slice at 62 mm and the current head's own slice at 55 mm it
    // becomes 7; a negative value means the target slice has the smaller height.
    if (d.currentOnTargetSlice.valid && s.calvariaMetrics.valid)
        d.targetSliceAboveWidestMm = s.calvariaOnTargetSlice.sliceHeight - s.calvariaMetrics.sliceHeight;
    d.targetCiPct = s.targetCiPct;
    d.wallThicknessMm = s.wallThicknessMm;
    d.strategyName = s.targetMethod;
    d.revision = s.revision;
    d.exportedRevision = s.exportedRevision;
    // The name goes along only while the confirmation holds, so a name still in the snapshot
    // cannot read as a confirmation.
    d.sutureConfirmed = s.sutureConfirmationHolds();
    d.sutureNote = d.sutureConfirmed ? s.sutureConfirmedBy : std::string();
    d.synostosisScreened = s.synostosisScreened;
    d.synostosisSuspected = s.synostosisSuspected;
    d.lambdoidSuspected = s.lambdoidSuspected;
    d.lambdoidRightSide = s.lambdoidRightSide;
    d.sagittalSuspected = s.sagittalSuspected;
    // Signer and time follow the same rule as the suture name: blank unless the approval holds.
    // The approval note is copied regardless.
    d.approved = s.approvalHolds();
    d.approvalNote = s.approvalNote;
    d.approvedBy = d.approved ? s.approvedBy : std::string();
    d.approvedAt = d.approved ? s.approvedAt : std::string();
    d.checkAlignment = s.checkAlignment;
    d.checkMetrics = s.checkMetrics;
    d.checkTarget = s.checkTarget;
    d.checkTrimZones = s.checkTrimZones;
    d.checkFit = s.checkFit;
    d.checkParentInfo = s.checkParentInfo;
    d.ready = s.isExportReady();
    d.blockers = s.exportBlockers();
    in.modelViews = viewsOf(data.headViews);
    in.clearanceViews = viewsOf(data.fitViews);
    in.clearanceMinMm = data.fitRangeMinMm;
    in.clearanceMaxMm = data.fitRangeMaxMm;
    in.patient = data.demographics;
    in.operatorName = data.userName;
    in.versionText = data.applicationVersion;
    in.lang = cr::langFromCode(data.reportLanguage);
    return in;
}

HelmetReportPrompt standardHelmetReportPrompt()
{
    // The file name is made in the inner callback because it needs the full name from the chosen
    // record. Its date is the day of that call, not the day the prompt was created.
    return [](QWidget* parent) {
        return cr::CranialReportRunner::promptOutputFile(
            parent, nullptr, core::Lang::s("hsd_validate_report"),
            [](const cr::Demographics& record) { return hr::reportFileName(record.fullName, QDate::currentDate()); });
    };
}

QString runHelmetReport(QWidget* parent, core::EventBus* bus, const tools::helmet::session::DesignSession& design,
                        const QString& userName, const HelmetReportPrompt& prompt, QString* error)
{
    // The caller may pass no error pointer, so the empty return value alone has to signal the
    // refusal.
    if (!design.snapshot().hasTarget) {
        if (error)
            *error = cr::reportText(cr::currentLang(), "hcr_err_no_design");
        return QString();
    }
    // Captures by reference, so it may run only while this call is still on the stack. The report
    // data is built from the session when the callback runs, not from the snapshot tested above.
    const auto write = [&](const cr::CranialReportTarget& target, QString* reason) {
        hr::ReportInput input = helmetReportInputOf(
            tools::helmet::report::buildHelmetReportData(bus, design, target.demographics, userName));
        return hr::exportReportPdf(input, target.pdfPath, reason);
    };
    return runReportExport(parent, prompt, core::Lang::s("hsd_validate_report_generating"), write, error);
}

} // namespace fendral::app
