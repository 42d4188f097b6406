#pragma once

#include "app/connections/ScoliosisReportRequest.h"

#include <QString>

#include <functional>
#include <vector>

namespace fendral::scoliosis {
struct ScoliosisReportData;
struct ScoliosisReportView;
} // namespace fendral::scoliosis

namespace fendral::app {

// The report's copy of the handler's report snapshot: the workflow's own records as they are,
// and every figure (shell measures, pads, checks, section, map, plan, visits) in the report's
// form, with the pictures the handler took. An invalid snapshot gives a workflow without a
// scan, which the report refuses.
ScoliosisWorkflowSnapshot workflowSnapshotOf(const scoliosis::ScoliosisReportData& data,
                                             const std::vector<scoliosis::ScoliosisReportView>& views = {});

// The report beside an exported brace or mould file: the path without a final ".stl" (in any
// letter case) followed by the text of "scg_file_report_suffix" ("brace.STL" gives
// "brace_report.pdf", "brace.stl.bak" gives "brace.stl.bak_report.pdf").
QString reportPathBeside(const QString& exportedPath);

// Asks for the patient record; nothing when cancelled.
using PatientRecordPrompt = std::function<std::optional<reports::cranialreport::Demographics>(QWidget* parent)>;
// Asks whether an existing file may be replaced.
using ReplaceQuestion = std::function<bool(QWidget* parent, const QString& path)>;

// The report prompt for a path chosen already (the report after an export): the patient
// record, then, when the file exists, the question whether to replace it; declining either
// writes nothing. Empty functions mean the standard record dialog and a yes/no question.
ScoliosisReportPrompt presetScoliosisReportPrompt(const QString& path, PatientRecordPrompt record = {},
                                                  ReplaceQuestion replace = {});

} // namespace fendral::app
