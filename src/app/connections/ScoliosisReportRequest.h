#pragma once

#include "app/connections/ReportRun.h"
#include "reports/scoliosis/ScoliosisReport.h"
#include "torso/design/ScoliosisReportData.h"

class QWidget;

namespace fendral::app {

// What the workflow already holds of the patient for the report's record: the sex entered on
// the analysis page ("Kadın", "Erkek"; empty while unknown), nothing else.
reports::cranialreport::Demographics knownBracePatient(const scoliosis::ClinicalData& clinical);

// Asks for the patient record and the PDF file, given what the workflow already holds of the
// patient (knownBracePatient); nothing when cancelled.
using ScoliosisReportPrompt = std::function<std::optional<reports::cranialreport::CranialReportTarget>(
    QWidget* parent, const reports::cranialreport::Demographics& known)>;

// The brace report action on the handler's report snapshot and pictures: no snapshot, or one
// without a trunk scan, is refused before any dialog; otherwise the record (with what the
// workflow knows of the patient) and file are asked, the report runner's progress dialog shows
// while the PDF prints in the UI language, and it ends with the file name or the error text.
// Returns the written path, empty when nothing was written. GUI thread only.
QString runScoliosisReport(QWidget* parent, std::shared_ptr<const scoliosis::ScoliosisReportData> data,
                           std::vector<scoliosis::ScoliosisReportView> views, const ScoliosisReportPrompt& prompt,
                           QString* error);

} // namespace fendral::app
