#pragma once

#include "mesh/WallFigures.h"
#include "reports/clinical/ReportTexts.h"
#include "ui/CranialPatientDemographics.h"

#include <QDate>
#include <QImage>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// The helmet design report: the clinical design and validation document of one cranial
// remoulding helmet, one self-contained HTML page printed to an A4 PDF of three pages (patient,
// decision and cranial measurements; model views and clearance map; validation,
// manufacturing, confirmations, approval and the guide). The caller fills a ReportInput from
// the design session and the 3D view; this layer only reads it. GUI thread for the export
// (printing runs a nested event loop); the page builder is reentrant.
namespace fendral::reports::helmetreport {

using cranialreport::Lang;

// The colours of every chip and decision of the report.
namespace palette {
inline const QString green = QStringLiteral("#16a34a"); // passed, confirmed, ticked, ready
inline const QString red = QStringLiteral("#dc2626"); // failed, not confirmed, suspected, blocked
inline const QString grey = QStringLiteral("#94a3b8"); // not measured, not ticked
inline const QString amber = QStringLiteral("#d97706"); // awaiting approval
} // namespace palette

// One head assessment as the report prints it (current scan or helmet target).
struct HeadAssessment {
    bool valid = false;
    double cvai = 0.0; // %
    double cva = 0.0; // mm
    double cephalicIndex = 0.0; // %
    int ciClass = 1; // 0 below 75, 1 below 90, 2 otherwise
    double headLength = 0.0; // front-back, mm
    double headWidth = 0.0; // left-right, mm
    double circumference = 0.0;
    double diagonal1 = 0.0;
    double diagonal2 = 0.0;
    bool earLandmarksValid = false;
    double tragusShiftAp = 0.0; // mm
};

struct FitIssue {
    int severity = 0; // 1 warning, 2 blocking
    std::string code; // "COLLISION", "OVER_COMPRESSION", ...
    std::string message; // UTF-8, shown when the code has no text of its own
};

struct FitFigures {
    bool run = false;
    bool valid = false;
    double minClearanceMm = 0.0;
    double maxPenetrationMm = 0.0;
    std::int64_t penetrationCount = 0;
    double penetrationAreaMm2 = 0.0;
    double medianClearanceMm = 0.0;
    std::vector<FitIssue> issues;
};

// The design values the report reads, taken from one design snapshot. The readiness, the
// blockers and the three design checks are the design's own verdicts, copied so the page never
// disagrees with the export gate.
struct HelmetDesign {
    bool hasTarget = false;
    double targetConfidence = 0.0;
    bool targetCommitted = false;
    bool railMeasured = false;
    bool shellBuilt = false;
    bool shellWatertight = false;
    bool shellNoCompression = false;
    bool shellWallOk = false;
    double shellMinWallMm = 0.0;
    // The thinnest wall the wall check accepts.
    double minimumWallMm = 3.0;
    // The wall of the shell the export writes, where it measures it by rays (the pipeline's).
    mesh::ExportWallReading exportWall;
    bool donningChecked = false;
    double donningUndercutMm = 0.0;
    bool lidOpeningVerified = false;
    int openEdgeLoops = 0;
    int mainParts = 0;
    int lockParts = 0;
    int excludedLockSeats = 0;
    double materialVolumeCc = 0.0;
    std::int64_t triangleCount = 0;
    double outerSizeXMm = 0.0;
    double outerSizeYMm = 0.0;
    double outerSizeZMm = 0.0;
    FitFigures fit;
    bool fitClean = false;
    HeadAssessment current; // the scan on its widest slice
    HeadAssessment target;
    // Where the target had to be measured above the scan's widest slice: the scan on the
    // target's slice and how far above the widest that lies; invalid and 0 otherwise.
    HeadAssessment currentOnTargetSlice;
    double targetSliceAboveWidestMm = 0.0;
    double targetCiPct = 82.0;
    double wallThicknessMm = 4.0;
    std::string strategyName;
    std::uint64_t revision = 0;
    std::uint64_t exportedRevision = 0;
    bool sutureConfirmed = false;
    std::string sutureNote;
    bool synostosisScreened = false;
    bool synostosisSuspected = false;
    bool lambdoidSuspected = false;
    bool lambdoidRightSide = false;
    bool sagittalSuspected = false;
    bool approved = false;
    std::string approvalNote;
    std::string approvedBy;
    std::string approvedAt;
    bool checkAlignment = false;
    bool checkMetrics = false;
    bool checkTarget = false;
    bool checkTrimZones = false;
    bool checkFit = false;
    bool checkParentInfo = false;
    bool ready = false;
    std::vector<std::string> blockers; // translated, UTF-8

    // Donning evaluated, and either no undercut or the lid opening verified.
    bool isDonningOk() const;
};

struct ViewImage {
    std::string name; // "front", "back", "right", "left", "top" or any caption
    QImage image; // may be null: a placeholder is printed
};

struct ReportInput {
    HelmetDesign design;
    std::vector<ViewImage> modelViews;
    std::vector<ViewImage> clearanceViews;
    double clearanceMinMm = -2.0;
    double clearanceMaxMm = 10.0;
    ui::CranialPatientDemographics patient;
    QString operatorName;
    QString versionText;
    Lang lang = Lang::Turkish;
};

// Refuses a design without a target ("hcr_err_no_design") before an empty path
// ("hcr_err_output_path_empty"), both report texts in the input's language; otherwise builds
// the page, adds the training watermark in a training case and prints it atomically. error may
// be null.
bool exportReportPdf(const ReportInput& input, const QString& outputPath, QString* error);

// The whole document. Changes nothing outside itself: the report number locale is switched for
// the build only and restored also when the build throws.
QString buildReportHtml(const ReportInput& input);

// Helpers of the page, in the report number locale of the caller.
QString dash();
QString cvaiSeverityText(double cvaiPercent, Lang lang);
QString ciClassText(int ciClass, Lang lang);
// The recorded sex ("Erkek", "Kadın", "Diğer" as the record form stores it, or a word of another
// language) in the report's language; any other text as it was, not escaped.
QString sexText(const QString& recorded, Lang lang);
QString statusClass(int code); // 0 "ok", 1 "bad", else "neu"
QString checklistChip(bool ticked);
// The fit issues of a run, valid fit that warn: those that do not block (severity below 2) and are
// not penetrations (COLLISION, which the pressure rows show). Each is a "Warning" row, and a
// design with any is ready with warnings, not one whose checks all passed.
int fitWarningCount(const HelmetDesign& design);
// status 0 Pass, 1 Fail, 3 Warning, anything else Not measured.
QString checkRowHtml(const QString& label, const QString& result, const QString& criterion, int status, Lang lang);
QString viewCaption(const std::string& name, Lang lang);
// The name the report's save dialog proposes: "hsd_validate_report_file" with the patient's
// trimmed name (every run of characters other than letters, digits, "_" and "-" made one "_";
// nobody's name with report anonymisation on) and the ISO date; "hsd_validate_report_file_nopatient"
// stands for an empty name. In the interface language; the save dialog's runner adds the
// pseudonym code with anonymisation on.
QString reportFileName(const QString& fullName, const QDate& day);
QString& viewGridHtml(QString& html, const std::vector<ViewImage>& views, const char* gridClass, Lang lang);

// Appends rows of the cranial table: current scan, helmet target and their change.
class MetricRows {
public:
    // changeBase is where the change is taken from: current, or the scan on the target's slice
    // when the target was measured there.
    MetricRows(QString& html, const HeadAssessment& current, const HeadAssessment& target,
               const HeadAssessment& changeBase);
    // baseValue is the measure's value in changeBase.
    void operator()(const QString& label, double currentValue, double targetValue, double baseValue, int decimals,
                    const QString& unit, bool isLength, const QString& reference) const;

private:
    QString& html_;
    const HeadAssessment& current_;
    const HeadAssessment& target_;
    const HeadAssessment& changeBase_;
};

} // namespace fendral::reports::helmetreport
