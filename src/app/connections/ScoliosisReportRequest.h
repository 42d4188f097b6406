#pragma once

#include "app/connections/ReportRun.h"
#include "reports/scoliosis/ScoliosisReport.h"
#include "scoliosis/design/BraceDesign.h"
#include "scoliosis/torso/ClinicalClassification.h"
#include "scoliosis/torso/SurfaceCurveAnalysis.h"
#include "scoliosis/torso/TorsoLandmarkEstimate.h"

class QWidget;

namespace fendral::app {

// What the scoliosis workflow hands to its brace report: its own analysis, clinical, indication,
// design and landmark records, the workflow flags, and the figures only the report prints
// (shell metrics, pad and strap heights, checks, section, pressure map, views, manufacturing
// plan, visits), already in the report's form.
struct ScoliosisWorkflowSnapshot {
    bool scanLoaded = false;
    bool aligned = false;
    bool designValid = false;
    bool shellBuilt = false;
    bool shellCurrent = false;
    scoliosis::CurveAnalysis analysis; // analysed when valid
    scoliosis::ClinicalData clinical;
    scoliosis::BraceIndication indication;
    scoliosis::BraceDesign design;
    scoliosis::TorsoLandmarks landmarks;
    reports::scoliosisreport::ScoliosisReportData figures;
};

// The report's copy of the workflow: the figures, with the analysis, clinical data, indication,
// design, landmarks and flags taken from the workflow's own records.
reports::scoliosisreport::ScoliosisReportData scoliosisReportDataOf(const ScoliosisWorkflowSnapshot& workflow);

// What the workflow already holds of the patient for the report's record: the sex entered on
// the analysis page ("Kadın", "Erkek"; empty while unknown), nothing else.
reports::cranialreport::Demographics knownBracePatient(const scoliosis::ClinicalData& clinical);

// Asks for the patient record and the PDF file, given what the workflow already holds of the
// patient (knownBracePatient); nothing when cancelled.
using ScoliosisReportPrompt = std::function<std::optional<reports::cranialreport::CranialReportTarget>(
    QWidget* parent, const reports::cranialreport::Demographics& known)>;

// The brace report action: a workflow without a trunk scan is refused before any dialog;
// otherwise the record (with what the workflow knows of the patient) and file are asked, the report runner's progress
// dialog shows while the PDF prints in the UI language, and it ends with the file name or the error text. Returns the
// written path, empty when nothing was written. GUI thread only.
QString runScoliosisReport(QWidget* parent, const ScoliosisWorkflowSnapshot& workflow,
                           const ScoliosisReportPrompt& prompt, QString* error);

} // namespace fendral::app
