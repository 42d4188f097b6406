#pragma once

// The export drivers of the head-scan reports: they complete the clinic fields of the patient
// record, build the report model of one or two scans, derive the clinical and the parents'
// PDF paths, and print every document through report::writeReportPdf (which adds the training
// watermark and writes each file atomically, so a failed print never leaves a truncated file).
//
// GUI thread only: printing runs a nested event loop, so the caller keeps its progress dialog
// modal meanwhile. Texts of failures are UI texts in the current UI language. error may be
// null. A failed output never stops the others: the outputs written before or after it stay.

#include "reports/cranial/HeadMeasures.h"
#include "reports/cranial/ReportModel.h"

#include <QFuture>
#include <QList>
#include <QString>

namespace fendral::reports::cranialreport {

struct ReportOutput {
    Lang lang = Lang::Turkish;
    QString path;
    int kind = 0; // 0 the clinical report (assessment or comparison), 1 the parents' report
};

constexpr int kClinicalReport = 0;
constexpr int kParentsReport = 1;

// Clinic name from the record, else FENDRAL_REPORT_CLINIC_NAME, else the setting
// "report/clinicName"; logo path from the record, else "report/clinicLogoPath"; then the
// report anonymisation (Turkish label form).
Demographics applyClinicSettings(const Demographics& demographics);

ScanReportModel prepareSingleScanReportModel(const HeadMeasures& measures, const Demographics& demographics,
                                             const ScanInput& scan);
// The two scans in date order (earlier valid date first; the given order otherwise).
ScanReportModel prepareComparisonReportModel(const HeadMeasures& measures, const Demographics& demographics,
                                             const ScanInput& a, const ScanInput& b);

// The same models made on the global thread pool. The scans' meshes are deep-copied here, on
// the calling thread, so the worker never reads a surface the caller shows or edits meanwhile.
QFuture<ScanReportModel> startSingleScanReportModel(const HeadMeasures& measures, const Demographics& demographics,
                                                    const ScanInput& scan);
QFuture<ScanReportModel> startComparisonReportModel(const HeadMeasures& measures, const Demographics& demographics,
                                                    const ScanInput& a, const ScanInput& b);

// The path as given (kind 0) and the parents' file beside it: the language's suffix
// ("_parent", "_ebeveyn", "_genitore") goes before the extension of the file name; a file
// name without one gets the suffix and ".pdf". Dots in folder names are never taken for the
// extension.
QList<ReportOutput> reportOutputPaths(const QString& path, Lang lang);

// The copy of the model one output prints. A record marked anonymised is labelled in the
// output's language, and the copy carries no photos, notes or physician.
ScanReportModel anonymiseReportModel(const ScanReportModel& model, Lang lang);

// True when every output was printed. Otherwise error holds one line "LANG — path: reason"
// per failed output, then "Written: ..." with the paths that were printed, if any.
bool writeCranialReportPdfs(const ScanReportModel& model, const QList<ReportOutput>& outputs, QString* error);

// The assessment of one scan from its record (clinic settings applied) and writing it; fails
// with "cmp_report_no_mesh_or_slices" when the scan has neither mesh points nor slice rows.
bool exportSingleScanReport(const HeadMeasures& measures, const Demographics& demographics, const ScanInput& scan,
                            const QList<ReportOutput>& outputs, QString* error);

} // namespace fendral::reports::cranialreport
