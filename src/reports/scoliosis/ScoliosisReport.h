#pragma once

#include "reports/clinical/ReportTexts.h"
#include "torso/design/ScoliosisReportData.h"
#include "ui/CranialPatientDemographics.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The scoliosis brace (TLSO) clinical report: one self-contained HTML page (trunk analysis and
// grades, classification and prescription; views, charts and pressure map; brace plan,
// manufacturing, follow-up, design process and validation; guide) printed to an A4 PDF.
// The grading and text functions are pure and never fail: an unknown code gives an em dash.
// Every text comes from the report dictionary in the report language and every number is
// formatted in the report number locale of the calling thread (report::ReportLocaleScope);
// SVG coordinates always carry a decimal point. The builder is reentrant; the export must run
// on the GUI thread (printing runs a nested event loop).
namespace fendral::reports::scoliosisreport {

using cranialreport::Lang;
using scoliosis::BraceDesign;
using scoliosis::BraceIndication;
using scoliosis::BracePad;
using scoliosis::CurveAnalysis;
using scoliosis::ScoliosisReportData;
using scoliosis::ScoliosisReportView;
using scoliosis::SpinalCurve;
using scoliosis::TorsoLandmarks;
using scoliosis::ValidationCheck;
using scoliosis::VisitRecord;

// What one report is printed from: the workflow's report snapshot as the scoliosis handler
// assembled it, the pictures it took, and the patient record entered for this report.
struct ScoliosisReportInput {
    std::shared_ptr<const ScoliosisReportData> data; // may be empty
    std::vector<ScoliosisReportView> views;
    ui::CranialPatientDemographics patient;
    Lang lang = Lang::Turkish;
};

// "C7" for 0 and below, "T1"-"T12", "L1"-"L5", "S1" for 18 and above.
QString vertebraLevelName(int level);

// The point of a vertebra level when the landmark lists hold it (C7, T1-T12, L1-L5, S1);
// null for a level past a shorter list.
const std::array<double, 3>* labelledPoint(const TorsoLandmarks& landmarks, int level);

// The curve with the largest Cobb angle; ties go to MT, then TL/L (PT only when strictly
// larger than both). A curve without a number loses to every measured one.
const SpinalCurve& largestCurve(const CurveAnalysis& analysis);

// Age, Risser, Cobb and prior treatment met, menarche not "not met" (unknown for a boy).
bool allCriteriaMet(const BraceIndication& indication);

// The thinnest wall the shell check accepts for the design's material; NaN for a snapshot
// without a scan.
double minimumWall(const ScoliosisReportData& data);

namespace palette {
inline const QString green = QStringLiteral("#16a34a");
inline const QString amber = QStringLiteral("#d97706");
inline const QString red = QStringLiteral("#dc2626");
inline const QString grey = QStringLiteral("#94a3b8");
inline const QString blue = QStringLiteral("#2563eb");
} // namespace palette

// A grade in the report language: green/"ok", amber/"warn" or red/"bad"; a value that is not a
// number grades as an em dash on grey/"neu".
struct ReportGrade {
    QString text;
    QString colour;
    QString cssClass;
};

ReportGrade gradeCobb(double degrees, Lang lang);
ReportGrade gradeAtr(double degrees, Lang lang);
ReportGrade gradeKyphosis(double degrees, Lang lang);
ReportGrade gradeLordosis(double degrees, Lang lang);
ReportGrade gradeCoronalBalance(double mm, Lang lang);
ReportGrade gradeSva(double mm, Lang lang);
ReportGrade gradeRibHump(double mm, Lang lang);

QString dash();
QString curveValueText(const SpinalCurve& curve, Lang lang); // HTML
QString sourceBadge(std::uint8_t source, Lang lang); // HTML, may be empty
QString convexSideText(bool convexRight, Lang lang);
// One row of the three-plane table; arguments are inserted unescaped.
QString clinicalRow(const QString& name, const QString& value, const QString& reference, const ReportGrade& grade);
QString lenkeShortLabel(std::uint8_t type);
QString lenkeTypeName(std::uint8_t type); // fixed English words
QString lumbarModifierText(std::uint8_t code, Lang lang);
QString sagittalModifierText(std::uint8_t code, Lang lang);
QString rigoTypeText(std::uint8_t code, Lang lang);
QString paradigmText(int code, Lang lang);
QString risserText(int stage, Lang lang); // stage clamped to 0-5
QString indicationText(int level, Lang lang);
QString treatmentAdvice(const ScoliosisReportData& data, Lang lang); // HTML
QString criterionChip(std::uint8_t state, Lang lang);
QString padKindText(std::uint8_t kind, Lang lang);
QString padDisplayName(const std::string& name, Lang lang); // HTML-safe
QString directionText(double degrees, Lang lang);
QString materialName(std::uint8_t code);
QString manufacturingMethodText(std::uint8_t code, Lang lang);
// The check's UI text in the report language with its arguments filled; not escaped.
QString validationCheckMessage(const ValidationCheck& check, Lang lang);

// One decimal, "+" in front of a positive value.
QString signedNumber(double value);
// "x × y × z unit" in the shown length unit.
QString sizeText(const std::array<double, 3>& mm);
QString& abbreviationRow(QString& html, const QString& abbreviation, const QString& description,
                         const QString& reference);

// Charts: inline SVG (class "chart-svg") or empty when there is too little data.
QString coronalSpineChart(const TorsoLandmarks& landmarks, const CurveAnalysis& analysis, Lang lang);
QString apexSectionChart(const ScoliosisReportData& data, Lang lang);
// The unrolled pressure map as a PNG data URI; empty without a complete grid.
QString pressureMapImage(const ScoliosisReportData& data);
QString viewCell(const std::vector<ScoliosisReportView>& views, const char* id, const char* labelKey, Lang lang);
QString followUpChart(const ScoliosisReportData& data, Lang lang);

// The brace plan sections, appended in document order.
void appendPadsSection(QString& html, const ScoliosisReportData& data, Lang lang);
void appendTrimSection(QString& html, const ScoliosisReportData& data, Lang lang);
void appendCustomisationSection(QString& html, const ScoliosisReportData& data, Lang lang);
void appendProductionMetrics(QString& html, const ScoliosisReportData& data, Lang lang);
// The plan when the design is valid; otherwise the reasons it is not ready (never none).
void appendManufacturingPlan(QString& html, const ScoliosisReportData& data, Lang lang);
// Visit notes are left out of an anonymised report.
void appendFollowUpSection(QString& html, const ScoliosisReportData& data, bool anonymised, Lang lang);
void appendDesignProcess(QString& html, const ScoliosisReportData& data, Lang lang);
void appendValidationSection(QString& html, const ScoliosisReportData& data, Lang lang);

// The whole document, from "<!doctype html>" to "</body></html>". Empty data prints as a
// default (all zero) record. The report number locale is switched for the build only.
QString buildReportHtml(const ScoliosisReportInput& input);

// Refuses data without a trunk scan ("sco_err_data_not_ready") before an empty path
// ("sco_err_output_path_empty"), both in the report language, touching no file; otherwise
// prints the page, with the training watermark in a training case, through a temporary file
// renamed into place. error may be null.
bool exportReportPdf(const ScoliosisReportInput& input, const QString& outputPath, QString* error);

} // namespace fendral::reports::scoliosisreport
